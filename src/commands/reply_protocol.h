// ProtocoloRespostaFisco: the printer's answers on one command interface.
//
// It writes the one-byte ACK, the six-byte refusals NAK and WAK, the
// two-byte SYN answer and the reply package that carries a command's result
// (their bytes: protocol/host_frame.h), and keeps the last package whole so
// that the host can ask for it again. Its state tells the status request whether a reply
// is being prepared (AGUARDANDO), is ready (PRONTO) or was never prepared
// (NAO_INICIALIZADO).
//
// Every CommandManager owns one by value, bound to the manager's channel; it
// lives with the manager in non-volatile memory, so a ready reply survives a
// restart (Init keeps a package that is still whole). The channel is not
// owned; it is set when the interface is wired, before its threads start.
// Threads: the buffer, TBR, state and held frame are read and written only
// under the command lock (commands/command_lock.h), by the scanner, the
// status poll and the executor alike; the plain ACK, NAK, WAK and SYN(seq)
// sends touch none of them and need no lock. Lock order and waits:
// firmware/threads.h.
//
// It also holds the last frame admitted on the interface until a package
// of its reply went out to a status poll: the same frame sent again before
// that (a host that lost the ACK or the package) is a retransmission, not a
// new command.
//
// Failures: without a channel every send and SetPackageBuffer answer 0 and
// send nothing; a send answers 1 only when the channel took every byte.
#ifndef VELQARA_COMMANDS_REPLY_PROTOCOL_H_
#define VELQARA_COMMANDS_REPLY_PROTOCOL_H_

#include <stdint.h>

#include "commands/command_lock.h"
#include "foundation/rtc_time.h"  // BOOL
#include "foundation/thread_annotations.h"
#include "protocol/host_frame.h"

class CSerialInterface;
typedef unsigned char BYTE;

enum EEstadoResposta : int32_t {
  NAO_INICIALIZADO = 0,  // no reply prepared since start or reset
  AGUARDANDO = 1,        // a command was accepted; its reply is being prepared
  PRONTO = 2,            // a reply package is ready in the buffer
};

class ProtocoloRespostaFisco {
 public:
  // Zeroed buffer, no channel, TBR 0, NAO_INICIALIZADO.
  ProtocoloRespostaFisco();

  // Keeps a buffered package that is still whole (TBR 0-4096 and its CHK
  // right); otherwise clears the buffer, the channel, TBR and the state.
  void Init() REQUIRES(CmdManagerMutex);
  // Keeps the frame (`length` bytes, at most host_frame::kMaxFrameSize) as
  // the one whose reply the host has not collected yet; a longer one is not
  // kept.
  void HoldFrame(const BYTE* frame, int length) REQUIRES(CmdManagerMutex);
  // True while the frame held is byte for byte `frame`.
  bool HoldsFrame(const BYTE* frame, int length) const REQUIRES(CmdManagerMutex);
  // Nothing is held any more (its reply went out, or is gone).
  void ReleaseFrame() REQUIRES(CmdManagerMutex) { m_iHeldLength = 0; }

  // Sets the channel; a state outside the three values becomes
  // NAO_INICIALIZADO first.
  void SetCommInterface(CSerialInterface* p_Comm) REQUIRES(CmdManagerMutex);
  CSerialInterface* GetCommInterface() const { return m_Comm; }

  BOOL SendACK();
  // NAK or WAK with `cat` and the first RET byte (0 for a null `ret`).
  BOOL SendNAK(BYTE cat, const BYTE* ret);
  BOOL SendWAK(BYTE cat, const BYTE* ret);
  // SYN with the SEQ byte of the buffered package, or with `seq`.
  BOOL SendSYN() REQUIRES(CmdManagerMutex);
  BOOL SendSYN(BYTE seq);

  // Builds a package in the buffer without sending it: `ret` points at four
  // RET bytes, `brs` at `tbr` data bytes (null: no data, TBR 0). 0, buffer
  // and state untouched, without a channel, for a null `ret` or for `tbr`
  // outside 0-4096; else 1.
  BOOL SetPackageBuffer(BYTE seq, int cmd, BYTE cat, const BYTE* ret, int tbr, const BYTE* brs)
      REQUIRES(CmdManagerMutex);
  // AGUARDANDO or PRONTO: sends the buffered package. NAO_INICIALIZADO:
  // sends the status-only package (printer status and mode in RET0) and,
  // once it went out whole, clears the buffer. 1 when every byte went out.
  BOOL SendReplyPackage() REQUIRES(CmdManagerMutex);

  // NAO_INICIALIZADO or PRONTO becomes AGUARDANDO.
  void SetWaiting() REQUIRES(CmdManagerMutex);
  // NAO_INICIALIZADO or AGUARDANDO becomes PRONTO.
  void SetReady() REQUIRES(CmdManagerMutex);
  // The buffered package is the empty first package of a longer reply: SPR
  // 0, no error, no data, not marked last.
  bool HoldsEmptyFirstPackage() const REQUIRES(CmdManagerMutex);
  // The buffered package carries an error or is marked last.
  bool HoldsFinalPackage() const REQUIRES(CmdManagerMutex);
  // Puts back the state SetWaiting found, for a command that was not
  // queued after all.
  void CancelWaiting(EEstadoResposta previous) REQUIRES(CmdManagerMutex);
  // AGUARDANDO for a command that is gone (its queue was emptied): its
  // frame is no longer held, and the buffered package, when whole and a
  // first package (SPR 0, or an error), stands as the last reply (PRONTO),
  // so the host's poll gets it instead of WAK for ever; otherwise no reply
  // stands (NAO_INICIALIZADO, buffer cleared) and the poll gets the
  // status-only package. Other states are kept.
  void Settle() REQUIRES(CmdManagerMutex);
  EEstadoResposta GetState() const REQUIRES(CmdManagerMutex) { return m_eState; }
  // RET2 (the package number) of the buffered package when its CAT is 0.
  BYTE GetCurrentSpr() const REQUIRES(CmdManagerMutex);
  // The low byte of the buffered package's command code.
  BYTE GetCurrentCmd() const REQUIRES(CmdManagerMutex);
  int GetTbr() const REQUIRES(CmdManagerMutex) { return m_iTbr; }
  const BYTE* GetBuffer() const REQUIRES(CmdManagerMutex) { return m_Buffer; }

  static BYTE CalculaChecksum(const BYTE* buffer, int tamanho);

  // Adds every field (not the padding between them) to a running 32-bit
  // sum, as the command-area checksum reads it.
  uint32_t AddToChecksum(uint32_t sum) const REQUIRES(CmdManagerMutex);

 private:
  // The buffered package's TBR is in range and its CHK right.
  bool IsWhole() const REQUIRES(CmdManagerMutex);
  BOOL SendAll(const BYTE* bytes, int count);
  BOOL SendRefusal(BYTE code, BYTE cat, BYTE ret0);

  CSerialInterface* m_Comm;
  BYTE m_Buffer[reply_format::kPackageSize] GUARDED_BY(CmdManagerMutex);
  int32_t m_iTbr GUARDED_BY(CmdManagerMutex);
  EEstadoResposta m_eState GUARDED_BY(CmdManagerMutex);
  // The frame held and its length (0: none). Outside the command-area
  // checksum: it is set only together with a queue change, which that
  // checksum covers, and it is only ever cleared afterwards, so a cut can
  // leave it stale only towards "not held".
  BYTE m_HeldFrame[host_frame::kMaxFrameSize] GUARDED_BY(CmdManagerMutex);
  int32_t m_iHeldLength GUARDED_BY(CmdManagerMutex);
};

#endif  // VELQARA_COMMANDS_REPLY_PROTOCOL_H_
