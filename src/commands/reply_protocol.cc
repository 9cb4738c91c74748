/*
 * Builds, keeps and sends the answers to the host. SetPackageBuffer lays out a package in m_Buffer
 * without touching the state, SetReady marks it ready, and SendReplyPackage sends it, leaving the
 * bytes in place for another request. m_eState decides whether that buffer goes out or a
 * status-only package is made up instead. The held frame runs alongside: it is dropped once a
 * ready package is sent, or when Settle ends a wait.
 */
#include "commands/reply_protocol.h"

#include <string.h>

#include "commands/command_manager.h"  // do_Update_Commands_CS
#include "modes/mode_record.h"
#include "platform/devices/serial_interface.h"
#include "printer/printer_device.h"

using namespace reply_format;

namespace {
constexpr int kMaxFrameSize = host_frame::kMaxFrameSize;
}  // namespace

ProtocoloRespostaFisco::ProtocoloRespostaFisco()
    : m_Comm(nullptr),
      m_Buffer(),
      m_iTbr(0),
      m_eState(NAO_INICIALIZADO),
      m_HeldFrame(),
      m_iHeldLength(0) {}

bool ProtocoloRespostaFisco::IsWhole() const {
  // The range test must come first, because m_iTbr is the index of the checksum byte and may hold
  // anything after a restart.
  return m_iTbr >= 0 && m_iTbr <= kMaxData &&
         m_Buffer[kData + m_iTbr] == CalculaChecksum(m_Buffer + kSeq, m_iTbr + kData - 1);
}

void ProtocoloRespostaFisco::Init() {
  if (IsWhole()) return;
  memset(m_Buffer, 0, sizeof(m_Buffer));
  // Once the channel is cleared here, nothing can be sent until SetCommInterface is called again.
  m_Comm = nullptr;
  m_iTbr = 0;
  m_eState = NAO_INICIALIZADO;
  m_iHeldLength = 0;
}

void ProtocoloRespostaFisco::HoldFrame(const BYTE* frame, int length) {
  if (frame == nullptr || length <= 0 || length > kMaxFrameSize) {
    // An unusable frame also drops the one held before, so HoldsFrame cannot go on matching an
    // older frame.
    m_iHeldLength = 0;
    return;
  }
  memcpy(m_HeldFrame, frame, static_cast<size_t>(length));
  m_iHeldLength = length;
}

bool ProtocoloRespostaFisco::HoldsFrame(const BYTE* frame, int length) const {
  return m_iHeldLength > 0 && m_iHeldLength <= kMaxFrameSize && length == m_iHeldLength &&
         frame != nullptr && memcmp(m_HeldFrame, frame, static_cast<size_t>(length)) == 0;
}

void ProtocoloRespostaFisco::SetCommInterface(CSerialInterface* p_Comm) {
  // SetWaiting and SetReady ignore a state they do not know, so a stray value would otherwise stay
  // stuck.
  if (m_eState != NAO_INICIALIZADO && m_eState != AGUARDANDO && m_eState != PRONTO) {
    m_eState = NAO_INICIALIZADO;
  }
  m_Comm = p_Comm;
}

BOOL ProtocoloRespostaFisco::SendAll(const BYTE* bytes, int count) {
  if (m_Comm == nullptr) return 0;
  // A short send counts as failure, though some bytes may already have left.
  return m_Comm->Send(bytes, count) == count ? 1 : 0;
}

BOOL ProtocoloRespostaFisco::SendACK() {
  const BYTE ack = kACK;
  return SendAll(&ack, 1);
}

BOOL ProtocoloRespostaFisco::SendRefusal(BYTE code, BYTE cat, BYTE ret0) {
  const BYTE refusal[kRefusalSize] = {code, cat, ret0, 0, 0, 0};
  return SendAll(refusal, kRefusalSize);
}

BOOL ProtocoloRespostaFisco::SendNAK(BYTE cat, const BYTE* ret) {
  return SendRefusal(kNAK, cat, ret != nullptr ? ret[0] : 0);
}

BOOL ProtocoloRespostaFisco::SendWAK(BYTE cat, const BYTE* ret) {
  return SendRefusal(kWAK, cat, ret != nullptr ? ret[0] : 0);
}

BOOL ProtocoloRespostaFisco::SendSYN() { return SendSYN(m_Buffer[kSeq]); }

BOOL ProtocoloRespostaFisco::SendSYN(BYTE seq) {
  const BYTE syn[2] = {kSYN, seq};
  return SendAll(syn, 2);
}

BOOL ProtocoloRespostaFisco::SetPackageBuffer(BYTE seq, int cmd, BYTE cat, const BYTE* ret,
                                              int tbr, const BYTE* brs) {
  if (m_Comm == nullptr || ret == nullptr) return 0;
  // Comes before the range test, so a null brs with tbr 9000 still builds a valid empty package.
  if (brs == nullptr) tbr = 0;
  if (tbr < 0 || tbr > kMaxData) return 0;
  m_iTbr = tbr;
  memset(m_Buffer, 0, sizeof(m_Buffer));
  m_Buffer[0] = kSOH;
  m_Buffer[kSeq] = seq;
  host_frame::EncodeCode(cmd, &m_Buffer[kCmd], &m_Buffer[kExt]);
  m_Buffer[kCat] = cat;
  memcpy(m_Buffer + kRet, ret, 4);
  // Low byte first: a tbr of 300 (0x012C) is stored as 2C, 01.
  m_Buffer[kTbr] = static_cast<BYTE>(tbr & 0xFF);
  m_Buffer[kTbr + 1] = static_cast<BYTE>((tbr >> 8) & 0xFF);
  if (tbr > 0) memcpy(m_Buffer + kData, brs, static_cast<size_t>(tbr));
  // Must come last, since the sum covers the header fields and the data written above.
  m_Buffer[kData + tbr] = CalculaChecksum(m_Buffer + kSeq, tbr + kData - 1);
  return 1;
}

BOOL ProtocoloRespostaFisco::SendReplyPackage() {
  if (m_Comm == nullptr) return 0;
  if (m_eState == AGUARDANDO || m_eState == PRONTO) {
    if (m_iTbr < 0 || m_iTbr > kMaxData) return 0;
    // On a failed send the frame stays held, so the host's repeat is still recognised as a
    // retransmission.
    if (!SendAll(m_Buffer, m_iTbr + kFraming)) return 0;
    // A package of the held frame's reply went out: the host collected it.
    if (m_eState == PRONTO) m_iHeldLength = 0;
    return 1;
  }
  BYTE ret0 = kStatusLastPackage;
  if (PrinterDevice* printer = CurrentPrinterDevice()) {
    PrinterStatus status = printer->GetStatus();
    if (status.paperNearEnd == 1) ret0 |= kStatusPaperNearEnd;
    if (status.coverOpen == 1) ret0 |= kStatusCoverOpen;
  }
  if ((GetFiscalMode() & (MODE_MIT | MODE_MIL)) != 0) ret0 |= kStatusIntervention;
  // The shared buffer is built over here, which is harmless because no reply stands in this state.
  // SEQ, command and CAT stay zero, and with no data the checksum sits directly at kData.
  memset(m_Buffer, 0, sizeof(m_Buffer));
  m_iTbr = 0;
  m_Buffer[0] = kSOH;
  m_Buffer[kRet] = ret0;
  m_Buffer[kData] = CalculaChecksum(m_Buffer + kSeq, kData - 1);
  if (!SendAll(m_Buffer, kFraming)) return 0;
  // After a failed send the package is left behind, but the state is unchanged, so the next call
  // builds it afresh.
  memset(m_Buffer, 0, sizeof(m_Buffer));
  return 1;
}

void ProtocoloRespostaFisco::SetWaiting() {
  if (m_eState == NAO_INICIALIZADO || m_eState == PRONTO) m_eState = AGUARDANDO;
}

void ProtocoloRespostaFisco::SetReady() {
  if (m_eState == NAO_INICIALIZADO || m_eState == AGUARDANDO) m_eState = PRONTO;
}

void ProtocoloRespostaFisco::CancelWaiting(EEstadoResposta previous) {
  // SetWaiting leaves the buffer alone, so going back to PRONTO makes the earlier reply available
  // again. If the state has moved on since, it is not overwritten.
  if (m_eState == AGUARDANDO) m_eState = previous;
}

bool ProtocoloRespostaFisco::HoldsEmptyFirstPackage() const {
  return m_Buffer[0] == kSOH && m_Buffer[kCat] == 0 && m_Buffer[kRet + 2] == 0 &&
         (m_Buffer[kRet] & kStatusLastPackage) == 0 && m_iTbr == 0;
}

bool ProtocoloRespostaFisco::HoldsFinalPackage() const {
  return m_Buffer[0] == kSOH && (m_Buffer[kCat] != 0 || (m_Buffer[kRet] & kStatusLastPackage) != 0);
}

void ProtocoloRespostaFisco::Settle() {
  if (m_eState != AGUARDANDO) return;
  // The frame awaited is gone with its command: sent again, it is new.
  m_iHeldLength = 0;
  // The host polls a new frame's reply from package 0 on: a later package
  // of a longer reply would never match that poll, which gets WAK while a
  // package is ready with another number.
  if (IsWhole() && m_Buffer[0] == kSOH && GetCurrentSpr() == 0) {
    m_eState = PRONTO;
    return;
  }
  memset(m_Buffer, 0, sizeof(m_Buffer));
  m_iTbr = 0;
  m_eState = NAO_INICIALIZADO;
}

BYTE ProtocoloRespostaFisco::GetCurrentSpr() const {
  // With an error in CAT the result is 0 whatever RET2 holds, which is why Settle accepts an error
  // package as a first one.
  return m_Buffer[kCat] == 0 ? m_Buffer[kRet + 2] : 0;
}

BYTE ProtocoloRespostaFisco::GetCurrentCmd() const {
  // A command byte of 0xFF means the low byte is carried in kExt, plus one: kExt 5 gives 4, and
  // kExt 0 wraps to 255.
  if (m_Buffer[kCmd] != 0xFF) return m_Buffer[kCmd];
  return static_cast<BYTE>(m_Buffer[kExt] - 1);
}

BYTE ProtocoloRespostaFisco::CalculaChecksum(const BYTE* buffer, int tamanho) {
  // A negative length would become a huge size_t, so zero and below give 0 without reading the
  // buffer.
  return tamanho > 0 ? host_frame::SumBytes(buffer, static_cast<size_t>(tamanho)) : 0;
}

uint32_t ProtocoloRespostaFisco::AddToChecksum(uint32_t sum) const {
  // Adds the pointer's own bytes, not the channel's contents, so wiring another channel alters the
  // input to the sum. Each call continues from the previous result, so the field order is part of
  // the value.
  sum = do_Update_Commands_CS(sum, reinterpret_cast<const BYTE*>(&m_Comm), sizeof(m_Comm));
  sum = do_Update_Commands_CS(sum, m_Buffer, sizeof(m_Buffer));
  sum = do_Update_Commands_CS(sum, reinterpret_cast<const BYTE*>(&m_iTbr), sizeof(m_iTbr));
  return do_Update_Commands_CS(sum, reinterpret_cast<const BYTE*>(&m_eState), sizeof(m_eState));
}
