#include "replay/journal_fixture.h"

#include <string.h>

#include <memory>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/snapshot_text.h"
#include "foundation/util.h"
#include "storage/file_header.h"
#include "storage/journal_payload_format.h"

namespace velqara_test {

namespace {

uint8_t Sum(const Bytes& bytes, size_t from, size_t to) {
  uint8_t sum = 0;
  for (size_t i = from; i < to; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// The frame of `code` around `parameters`.
Bytes Frame(int code, const Bytes& parameters) {
  Bytes frame(velqara::kControlByteCount);
  frame[velqara::kCtrlStart] = velqara::kFrameStartByte;
  frame[velqara::kCtrlSequence] = velqara::kOwnFrameSequence;
  if (code > 254) {
    frame[velqara::kCtrlCode] = velqara::kExtendedCodeByte;
    frame[velqara::kCtrlExtension] = static_cast<uint8_t>((code + 1) % 256);
  } else {
    frame[velqara::kCtrlCode] = static_cast<uint8_t>(code);
  }
  frame[velqara::kCtrlLengthLow] = static_cast<uint8_t>(parameters.size() & 0xFF);
  frame[velqara::kCtrlLengthHigh] = static_cast<uint8_t>(parameters.size() >> 8);
  frame.insert(frame.end(), parameters.begin(), parameters.end());
  frame.push_back(Sum(frame, velqara::kCtrlSequence, frame.size()));
  return frame;
}

bool IsNumericCode(const std::string& code) {
  if (code.empty() || code.size() > velqara::kItemCodeMax) return false;
  for (char c : code) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

Bytes CommandFrame(int code, const std::string& parameters) {
  return Frame(code, ToBytes(parameters));
}

Bytes CommandPayload(const Bytes& frame, uint8_t version) {
  Bytes payload(1, version);
  payload.insert(payload.end(), frame.begin(), frame.end());
  return payload;
}

JournalEvent CommandEvent(int code, const std::string& parameters,
                          uint32_t start_time, uint32_t finish_time,
                          const Bytes& signature, uint32_t free_space) {
  return JournalEvent{start_time, finish_time, free_space, signature,
                      CommandPayload(CommandFrame(code, parameters))};
}

uint8_t TaxByte(const std::string& kind, int index) {
  int number = 0;
  if (kind.size() == 1) {
    static const char kLetters[] = "TSIFN";
    for (int i = 1; i < 5; ++i) {
      if (kind[0] == kLetters[i]) number = i;
    }
  } else {
    number = 5;
    if (kind == "FS") number = 6;
    if (kind == "NS") number = 7;
  }
  return static_cast<uint8_t>(number << 5 | (index & velqara::kTaxIndexMask));
}

uint8_t DecimalsByte(int item_type, char calculation, int quantity_decimals,
                     int value_decimals) {
  return static_cast<uint8_t>((item_type != 0 ? velqara::kDecimalsItemTypeBit : 0) |
                              (calculation == 'T' ? velqara::kDecimalsTruncateBit : 0) |
                              (quantity_decimals & 7) << 3 | (value_decimals & 7));
}

Bytes CompactItemBody(const CompactItem& item) {
  Bytes body;
  std::string code = item.code.substr(0, velqara::kItemCodeMax);
  if (IsNumericCode(item.code)) {
    body.push_back(static_cast<uint8_t>(velqara::kItemCodeKindNumeric << 4 |
                                        code.size()));
    uint64_t value = std::stoull(code);
    for (int shift = 40; shift >= 0; shift -= 8) {
      body.push_back(static_cast<uint8_t>(value >> shift));
    }
  } else {
    body.push_back(static_cast<uint8_t>(code.size()));
    body.insert(body.end(), code.begin(), code.end());
  }
  std::string description = item.description.substr(0, velqara::kItemDescriptionMax);
  body.push_back(static_cast<uint8_t>(description.size()));
  body.insert(body.end(), description.begin(), description.end());
  for (uint32_t i = 0; i < velqara::kItemUnitBytes; ++i) {
    body.push_back(i < item.unit.size() ? static_cast<uint8_t>(item.unit[i]) : 0);
  }
  for (uint32_t value : {item.quantity, item.unit_value}) {
    unsigned char encoded[4];
    unsigned n = Util::EncodeInt(value, encoded, sizeof(encoded));
    body.insert(body.end(), encoded, encoded + n);
  }
  body.push_back(TaxByte(item.tax_kind, item.tax_index));
  body.push_back(DecimalsByte(0, item.calculation, item.quantity_decimals,
                              item.value_decimals));
  return body;
}

Bytes CompactItemPayload(const CompactItem& item, uint8_t version) {
  // Sale item: command code 2.
  return CommandPayload(Frame(2, CompactItemBody(item)), version);
}

ProbeCommand::ProbeCommand() { memset(m_cTag, 0, sizeof(m_cTag)); }

BOOL ProbeCommand::InitCheck(CommandDataFisco* frame) {
  m_eCmdType = frame->m_Cmd;
  memset(m_cTag, 0, sizeof(m_cTag));
  frame->GetParameter(reinterpret_cast<unsigned char*>(m_cTag), nullptr, 0, 0,
                      sizeof(m_cTag) - 1);
  m_bValidCmd = frame->m_CmdIsOK && frame->m_Cmd != kRefusedProbeCode ? 1 : 0;
  m_eError = m_bValidCmd ? ERR_NO_ERROR : ERR_UNKNOWN;
  return m_bValidCmd;
}

void ProbeDispatch(CommandDataFisco* frame, Command* slot) {
  if (frame == nullptr || slot == nullptr) return;
  ProbeCommand command;
  command.SetCmdVersion(slot->GetCmdVersion());
  command.SetInstanceType(IT_REIMPRESSAO);
  command.InitCheck(frame);
  command.CopyInto(slot);
}

bool RecordProbe::OpenJournal(const char* path, MODELO_ECF model) {
  m_File.SetFileName(path, model);
  FileHeader header;
  return m_File.Open() == 1 && m_File.GetCurSubFileHeader(&header) == 1;
}

bool RecordProbe::EnterNextSubFile() {
  return m_File.GoToNextSubFile() == 1 && EnterSubFile() == kEntered;
}

std::string SnapshotWithCounter(FISCALDATA_COUNTER_INDEX counter,
                                uint32_t value) {
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel());
  FiscalDataController controller;
  controller.Init(model.get());
  controller.Contador_Set(counter, value);
  return velqara::test::SnapshotText(*model);
}

}  // namespace velqara_test
