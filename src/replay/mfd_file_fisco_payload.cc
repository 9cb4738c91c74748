// The retriever's reading side: snapshot and command records (decoded by
// the decoding shared with the printer's readers).

#include <string.h>

#include "journal/journal_payload_format.h"
#include "command_records/command_record.h"
#include "replay/mfd_file_retrieve_command.h"
#include "storage/component_logger.h"

using namespace velqara;

namespace {

// Results of MfdFiscoGetBuffer (the others are DecodeCommandRecord's).
const int kNoRecord = -1;
const int kBadRecord = -2;
const int kRebuildFailed = -3;

}  // namespace

int MfdFileFiscoRetrieveCommand::MfdFiscoGetComponentFiscalData(
    ComponentLogger* pComponent) {
  EventSizeBytes = 2;
  if (pComponent == nullptr) return 0;
  m_Records.BeginSubFile();
  JournalRecord record;
  int result = m_Records.ReadNext(&m_File, &record);
  if (m_Records.IsLongForm()) EventSizeBytes = 4;
  // Nothing at all, or a record the sub-file's end cut off: what a power
  // cut leaves of a snapshot being written.
  const int damage = m_Records.LastDamage();
  m_SnapshotTorn = result == kNoMoreRecords ||
                   (result == kRecordDamaged &&
                    (damage == kDamageHeadCut || damage == kDamagePayloadCut));
  if (result != kRecordRead) return 0;
  return TakeSnapshotText(record, pComponent);
}

int MfdFileFiscoRetrieveCommand::MfdFiscoGetBuffer(CommandDataFisco* cmdData) {
  memset(m_sSignature, 0, sizeof(m_sSignature));
  if (cmdData == nullptr) return kBadRecord;
  JournalRecord record;
  int result = m_Records.ReadNext(&m_File, &record);
  if (result == kNoMoreRecords) return kNoRecord;
  if (result != kRecordRead) {
    switch (m_Records.LastDamage()) {
      case kDamageHeadCut: return kNoRecord;
      case kDamageNotInflated: return kRebuildFailed;
      default: return kBadRecord;
    }
  }
  // A record whose stream stopped short is not whole, even when what it
  // gave decodes.
  if (m_Records.LastInflateCut()) NoteDamage(false);
  m_CmdExecStart = record.start_time;
  m_CmdExecEnd = record.finish_time;

  KeepSignatureAndFreeSpace(record, m_sSignature, &m_iMFDFreeSpace);
  const int decoded = DecodeCommandRecord(
      record, m_ItemBuffer, kItemRebuildBufferSize, cmdData, &m_iVersion);
  // A command that does not fill its payload (version, control bytes,
  // parameters, checksum) was given a length that took in records after
  // it: those are lost, and the next command bounds them.
  if (decoded == 0 && record.body_length >= kPayloadParameterOffset) {
    const uint32_t whole = kPayloadOverhead +
                           host_frame::ParameterCount(record.body + kPayloadControlOffset);
    if (record.body_length != whole) m_DamageAfterRecord = true;
  }
  return decoded;
}

int MfdFileFiscoRetrieveCommand::VerifyLogItemCheckSum(const uint8_t* payload,
                                                       uint32_t length) {
  return velqara::VerifyLogItemCheckSum(payload, length);
}

int MfdFileFiscoRetrieveCommand::ReconstructVendeItemBuffer(
    const uint8_t* payload, uint32_t length, uint8_t* out, uint32_t capacity) {
  return RebuildCompactItem(payload, length, kLogItemQuantityBytes, out,
                            capacity);
}

int MfdFileFiscoRetrieveCommand::ReconstructVendeItemBuffer2(
    const uint8_t* payload, uint32_t length, uint8_t* out, uint32_t capacity) {
  return RebuildCompactItem(payload, length, kItemQuantityBytes, out, capacity);
}

SSitTributaria MfdFileFiscoRetrieveCommand::GetSituacaoTrib(
    unsigned char a_byByte) {
  return DecodeTaxByte(a_byByte);
}

void MfdFileFiscoRetrieveCommand::GetCasas(unsigned char t_byCasas,
                                           int* a_iTipoItem,
                                           char* a_cTipoCalculo,
                                           int* a_iCasasQuant,
                                           int* a_iCasasValor) {
  DecodeDecimalsByte(t_byCasas, a_iTipoItem, a_cTipoCalculo, a_iCasasQuant,
                     a_iCasasValor);
}
