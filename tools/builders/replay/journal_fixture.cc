/*
 * Builds journal content for tests with the journal writer's own encoders, from a command frame up
 * to a whole event, and supplies probes for the reading side. Payloads are made in layers: encoded
 * parameters, the frame around them, a version byte in front, then the event with its times and
 * signature. ProbeCommand stands in for real commands and records just the code, the first
 * parameter and whether the frame was accepted.
 */
#include "replay/journal_fixture.h"

#include <string.h>

#include <memory>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/snapshot_text.h"
#include "journal/file_header.h"
#include "journal/journal_payload_format.h"
#include "journal/journal_payload_writer.h"
#include "platform/services/firmware_services.h"  // OwnModel

namespace velqara_test {

namespace {

// The frame of `code` around `parameters`, by the journal writer's encoder.
Bytes Frame(int code, const Bytes& parameters) {
  // EncodeCommandFrame is not told how large the target is, so the buffer must be sized by
  // CommandFrameSize for the same parameter length.
  Bytes frame(velqara::CommandFrameSize(static_cast<uint32_t>(parameters.size())));
  velqara::EncodeCommandFrame(code, parameters.data(),
                              static_cast<uint32_t>(parameters.size()), frame.data());
  return frame;
}

}  // namespace

Bytes CommandFrame(int code, const std::string& parameters) {
  return Frame(code, ToBytes(parameters));
}

Bytes CommandPayload(const Bytes& frame, uint8_t version) {
  Bytes payload;
  payload.reserve(frame.size() + 1);
  payload.push_back(version);
  payload.insert(payload.end(), frame.begin(), frame.end());
  return payload;
}

JournalEvent CommandEvent(int code, const std::string& parameters,
                          uint32_t start_time, uint32_t finish_time,
                          const Bytes& signature, uint32_t free_space) {
  // The values follow the member order of JournalEvent, where the free space comes before the
  // signature; the function's own parameters have them the other way round.
  return JournalEvent{start_time, finish_time, free_space, signature,
                      CommandPayload(CommandFrame(code, parameters))};
}

uint8_t TaxByte(const std::string& kind, int index) {
  return velqara::EncodeTaxByte(kind.c_str(), index);
}

uint8_t DecimalsByte(int item_type, char calculation, int quantity_decimals,
                     int value_decimals) {
  return velqara::EncodeDecimalsByte(item_type, calculation, quantity_decimals,
                                     value_decimals);
}

Bytes CompactItemBody(const CompactItem& item) {
  // The fields point into the strings of item, so they are good only while item exists and is
  // unchanged.
  velqara::CompactItemFields fields{item.code.c_str(),      item.description.c_str(),
                                    item.unit.c_str(),      item.quantity,
                                    item.unit_value,        item.tax_kind.c_str(),
                                    item.tax_index,         item.quantity_decimals,
                                    item.value_decimals,    item.calculation};
  // The body is given its largest size first and then cut to the length the encoder reports.
  Bytes body(velqara::kItemBodyMax);
  body.resize(velqara::EncodeCompactItemBody(fields, body.data(),
                                             static_cast<uint32_t>(body.size())));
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
  // At most one byte less than the array is filled, so the last zero from the memset ends the
  // text.
  frame->GetParameter(reinterpret_cast<unsigned char*>(m_cTag), nullptr, 0, 0,
                      sizeof(m_cTag) - 1);
  // A sound frame with the code kRefusedProbeCode is refused on purpose, which lets a test produce
  // an invalid command without damaging a frame.
  m_bValidCmd = frame->m_CmdIsOK && frame->m_Cmd != kRefusedProbeCode ? 1 : 0;
  m_eError = m_bValidCmd ? ERR_NO_ERROR : ERR_UNKNOWN;
  return m_bValidCmd;
}

void ProbeDispatch(CommandDataFisco* frame, Command* slot) {
  if (frame == nullptr || slot == nullptr) return;
  ProbeCommand command;
  // The version is taken from the slot before CopyInto writes to it. The answer of InitCheck is
  // not looked at, so a refused command reaches the slot too, marked invalid.
  command.SetCmdVersion(slot->GetCmdVersion());
  command.SetInstanceType(IT_REIMPRESSAO);
  command.InitCheck(frame);
  command.CopyInto(slot);
}

bool RecordProbe::OpenJournal(const char* path, MODELO_ECF model) {
  m_File.SetFileName(path, model);
  FileHeader header;
  // The header itself is dropped; reading it only shows that the file opened has a readable one.
  return m_File.Open() == 1 && m_File.GetCurSubFileHeader(&header) == 1;
}

bool RecordProbe::EnterNextSubFile() {
  // EnterSubFile runs only after the move has succeeded.
  return m_File.GoToNextSubFile() == 1 && EnterSubFile() == kEntered;
}

std::string SnapshotWithCounter(FISCALDATA_COUNTER_INDEX counter,
                                uint32_t value) {
  // Declared before the controller that works on it, the model is destroyed after it. Apart from
  // the one counter, the snapshot shows the state Init leaves.
  std::unique_ptr<FiscalDataModel> model(new FiscalDataModel());
  FiscalDataController controller;
  controller.Init(model.get());
  OwnModel own;  // a model of its own
  controller.Contador_Set(counter, value);
  return velqara::test::SnapshotText(*model);
}

}  // namespace velqara_test
