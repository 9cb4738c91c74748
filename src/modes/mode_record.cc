/*
 * Holds the process's single mode record and gives lock-free access to its mode and cause words.
 * Writers publish a word or change its bits with relaxed atomics, and the direct reads load the
 * same words, with a hardware failure overriding the mode and the causes but not the extended
 * causes. No writer here updates m_Checksum, so ModeRecordChecksum has to be computed after the
 * fields are final.
 */
#include "modes/mode_record.h"

#include <type_traits>

#include "platform/devices/hardware.h"

static_assert(sizeof(EFiscalMode) == 4, "the mode travels as a 32-bit word");
static_assert(std::is_trivially_copyable<ModeManagerDataStruct>::value,
              "the mode register copies the record byte for byte");

namespace {

// Bytes of the checksummed image that follows m_Checksum.
constexpr unsigned kModeRecordImageSize = 28;

// Row order of the name table; the last row names every other value.
const char* const MODE_NAME[] = {"MPF", "MNI", "MIL", "MO",  "MBT",
                                 "MIT", "CMBD", "MBD", "_x_"};

// Shifts make the byte order independent of the processor: 0x12345678 is written as 78 56 34 12.
void PutWord(unsigned char* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

// Bytes 1 and 2 sum to 3 and give 0xFFFFFFFC; a size of 0 gives 0xFFFFFFFF.
uint32_t CalcCS(const unsigned char* buffer, unsigned size) {
  uint32_t sum = 0;
  for (unsigned i = 0; i < size; ++i) sum += buffer[i];
  return ~sum;
}

uint32_t ModeRecordChecksum(const ModeManagerDataStruct& record) {
  // Built field by field so that the struct's padding never enters the sum; bytes 22 and 23 keep
  // the zero set here.
  unsigned char image[kModeRecordImageSize] = {};
  PutWord(image, static_cast<uint32_t>(record.m_Mode));
  PutWord(image + 4, record.m_Causes);
  PutWord(image + 8, record.m_ExtCauses);
  PutWord(image + 12, static_cast<uint32_t>(record.m_Forced));
  PutWord(image + 16, record.m_Date_Event);
  image[20] = record.m_Summer_Flag_Event;
  image[21] = record.m_Retry_Event;
  PutWord(image + 24, record.m_Timeout_MIL_MIT);
  return CalcCS(image, kModeRecordImageSize);
}

ModeManagerDataStruct& ModeManagerRecord() {
  static ModeManagerDataStruct record = {};
  return record;
}

// MODE_MO needs no case because the default returns it; 0 and mixed masks such as 3 end there too.
EFiscalMode IntToMode(unsigned int i) {
  switch (i) {
    case MODE_MPF:
    case MODE_MNI:
    case MODE_MBT:
    case MODE_MIT:
    case MODE_MIL:
    case MODE_CMBD:
    case MODE_MBD:
      return static_cast<EFiscalMode>(i);
    default:
      return MODE_MO;
  }
}

// Names are picked by case because the rows do not follow the bit values: MODE_MIL is 32 but sits
// in row 2.
const char* GetModeName(EFiscalMode mode) {
  switch (mode) {
    case MODE_MPF: return MODE_NAME[0];
    case MODE_MNI: return MODE_NAME[1];
    case MODE_MIL: return MODE_NAME[2];
    case MODE_MO: return MODE_NAME[3];
    case MODE_MBT: return MODE_NAME[4];
    case MODE_MIT: return MODE_NAME[5];
    case MODE_CMBD: return MODE_NAME[6];
    case MODE_MBD: return MODE_NAME[7];
  }
  // Reached by values outside the enum, including the 0 of a record not yet written.
  return MODE_NAME[8];
}

void PublishMode(ModeManagerDataStruct* record, EFiscalMode mode) {
  __atomic_store_n(&record->m_Mode, mode, __ATOMIC_RELAXED);
}

void PublishCauses(ModeManagerDataStruct* record, uint32_t causes) {
  __atomic_store_n(&record->m_Causes, causes, __ATOMIC_RELAXED);
}

// One atomic step, so two threads adding 0x1000 and 0x2000 at once end with 0x3000 and neither bit
// is lost.
void SetCauseBits(ModeManagerDataStruct* record, uint32_t bits) {
  __atomic_fetch_or(&record->m_Causes, bits, __ATOMIC_RELAXED);
}

void ClearCauseBits(ModeManagerDataStruct* record, uint32_t bits) {
  __atomic_fetch_and(&record->m_Causes, ~bits, __ATOMIC_RELAXED);
}

void PublishExtCauses(ModeManagerDataStruct* record, uint32_t ext_causes) {
  __atomic_store_n(&record->m_ExtCauses, ext_causes, __ATOMIC_RELAXED);
}

void SetExtCauseBits(ModeManagerDataStruct* record, uint32_t bits) {
  __atomic_fetch_or(&record->m_ExtCauses, bits, __ATOMIC_RELAXED);
}

int GetFiscalMode() {
  // The failure only changes the answer; the record keeps its mode, which shows again once the
  // platform stops reporting the failure.
  if (hardware_there_is_fail()) return MODE_MBT;
  return RecordedMode();
}

unsigned GetFlagFiscalMode() {
  if (hardware_there_is_fail()) {
    // Returned alone, without the recorded bits, so a caller testing for a stored cause will not
    // find it during a failure.
    return hardware_fail_is_critical() ? MC_FAIL_CRITICAL_HARDWARE
                                       : MC_FAIL_NO_CRITICAL_HARDWARE;
  }
  return RecordedCauses();
}

// Each read is atomic by itself, but a mode and a cause word read one after the other may come
// from different moments.
EFiscalMode RecordedMode() { return __atomic_load_n(&ModeManagerRecord().m_Mode, __ATOMIC_RELAXED); }

unsigned RecordedCauses() { return __atomic_load_n(&ModeManagerRecord().m_Causes, __ATOMIC_RELAXED); }

unsigned GetExtendedFlagFiscalMode() {
  return __atomic_load_n(&ModeManagerRecord().m_ExtCauses, __ATOMIC_RELAXED);
}
