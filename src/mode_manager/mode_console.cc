// The mode manager's texts: the mode part of the manufacturer status, the
// console command "mode" and the console handler of the data-corruption
// test switches.
#include <stdio.h>
#include <string.h>

#include "foundation/string_util.h"
#include "mode_manager/mode_service.h"
#include "modes/cmbd_test_switches.h"
#include "platform/devices/hardware.h"

namespace {

// Room that must remain after the text for another line.
constexpr unsigned kLineRoom = 40;
// Bit 24 (MC_EXIT_MIT_COMMAND) is never listed.
constexpr int kUnlistedCauseBit = 24;

// The position in the table is the bit number, so the order must follow the cause bits. The
// default causes 0x06000001 have bits 0, 25 and 26 and read MC_NO_SERIAL,
// MC_MPF_TAMPER_NOT_INITIALIZED and MC_RTC_NOT_INITIALIZED.
const char* const kCauseNames[32] = {
    "MC_NO_SERIAL", "MC_CRYPTOCHIP_DISABLED", "MC_NO_USER", "MC_USER_REGISTERED",
    "MC_ENTER_MIL_COMMAND", "MC_MIT_TAMPER", "MC_NO_PAPER", "MC_COVER_OPEN",
    "MC_CUTTER_ERROR", "MC_HEAD_OVERHEAT", "MC_HEAD_LOW_VOLTAGE", "MC_DISCONNECTED",
    "MC_WAITING_Z", "MC_Z_BLOCKED", "MC_COO_OVERFLOW", "MC_FAIL_DATE_RTC",
    "MC_MBD_DATA_CORRUPTED", "MC_MBD_TAMPER", "MC_MBD_COUNTER_UNDERFLOW", "MC_MBD_MF_MFD_FULL",
    "MC_MBD_MF_MFD_WRITE_ERROR", "MC_MBD_MF_MFD_READ_ERROR", "MC_MBD_TIMESTAMP_UNDERFLOW",
    "MC_EXIT_MIL_COMMAND", "MC_EXIT_MIT_COMMAND", "MC_MPF_TAMPER_NOT_INITIALIZED",
    "MC_RTC_NOT_INITIALIZED", "MC_MBD_OF", "MC_MBT_NVRAM_ERROR", "MC_MPF_PHASE2",
    "MC_FAIL_CRITICAL_HARDWARE", "MC_FAIL_NO_CRITICAL_HARDWARE",
};

// Also ordered by bit, for bits 0 to 15. The longest name has 37 characters; with the space, the
// line feed and the terminator of do_GetMsgFlag it needs exactly the 40 bytes of kLineRoom, so a
// longer name calls for a larger constant.
const char* const kExtCauseNames[16] = {
    "EMC_CMBD_MFD_WRITE_ERROR", "EMC_CMBD_MFD_READ_ERROR", "EMC_CMBD_MFD_WRONG_DATA_LOGGED",
    "EMC_CMBD_MFD_WRONG_NR_OF_BYTES_LOGGED", "EMC_CMBD_FD_LOAD_ERROR",
    "EMC_CMBD_FD_RECOVER_CMD_ERROR", "EMC_CMBD_FD_FISCAL_CMD_ERROR", "EMC_CMBD_MF_WRITE_ERROR",
    "EMC_CMBD_MF_READ_ERROR", "EMC_CMBD_MF_LOAD_DATA_ERROR", "EMC_CMBD_MF_DECOMPRESS_ERROR",
    "EMC_MBD_MODE_CONFIRM", "EMC_CMBD_MFD_OPEN_FILE_ERROR", "EMC_CMBD_MF_OPEN_FILE_ERROR",
    "EMC_MBD_BATTERY", "EMC_MBD_TEMPERATURE",
};

// The bit must lie in 0 to 31. An extended bit from 16 up has no name and gives an empty text, so
// its line holds only the indent.
const char* BitName(bool extended, int bit) {
  if (!extended) return kCauseNames[bit];
  return bit < 16 ? kExtCauseNames[bit] : "";
}

// Appends `piece` to the text in `buffer` (size bytes in all) as far as it
// fits with its terminator.
void AppendCut(char* buffer, unsigned size, const char* piece) {
  // The buffer must already hold a terminated text. With 8 bytes holding 5 characters, 3 are left
  // and "xyz" goes in as "xy"; with 7 characters nothing is added.
  const size_t length = strlen(buffer);
  if (length + 1 >= size) return;
  snprintf(buffer + length, size - length, "%s", piece);
}

// The system flag: the platform's failure cause, 0 without a failure.
unsigned SystemFlag() { return hardware_there_is_fail() ? GetFlagFiscalMode() : 0; }

// Lines "<indent><name>\n" for each set bit of `value`, or "    None flag\n".
void AppendNames(char* buffer, unsigned size, uint32_t value, bool extended) {
  if (value == 0) {
    StringPrintf(buffer, size, "    None flag\n");
    return;
  }
  for (int bit = 0; bit < 32; ++bit) {
    // Bit 24 is skipped for plain causes only, as the same position in the extended word means
    // something else. A value with bit 24 alone prints neither a name nor the "None flag" line.
    if (!(value & (1u << bit)) || (!extended && bit == kUnlistedCauseBit)) continue;
    if (extended) {
      StringPrintf(buffer, size, "     %s\n", BitName(true, bit));
    } else {
      StringPrintf(buffer, size, "    %s\n", BitName(false, bit));
    }
  }
}

// Stops at the null pointer, which every table passed here must therefore end with.
void PutLines(const char* const* lines) {
  for (; *lines != nullptr; ++lines) CPUTS(*lines);
}

const char* const kCmbdHelp[] = {
    "Options:\n",
    "  \"help\" or \"?\"                 Display this information\n",
    "  \"get\"                           Display the current test status\n",
    "  \"reset\"                         Reset all test erros to OFF\n",
    "  \"mfdwrite < on/off >\"           Set the MFD Write test error\n",
    "  \"mfdread  < on/off >\"           Set the MFD Read test error\n",
    "  \"mfwrite  < on/off >\"           Set the MF Write test error\n",
    "  \"mfread   < on/off >\"           Set the MF Read test error\n",
    "  \"fdload   < on/off >\"           Set the FD Recover test error\n",
    nullptr,
};

const char* const kModeHelp[] = {
    "Options:\n",
    "  \"help\" or \"?\"                 Display this information\n",
    "  \"get\"                         Display the current mode\n",
    "  \"get flag\"                    Show the flag value (fail event)\n",
    "  \"get serialnumber\"            Get the Serial Number Manufacture\n",
    nullptr,
};

}  // namespace

// Adds to the text already in the buffer, so that must be terminated. The answer is 1 when causes
// were listed, 0 when there were none, and -1 for a null buffer or too little room; in the last
// case the lines already added stay.
int do_GetMsgFlag(ModeManager& manager, char* bufmsg, unsigned size) {
  if (bufmsg == nullptr) return -1;
  char head[16];
  // The 16 bytes hold a mode name of up to 13 characters with its bar and line feed; a longer one
  // is cut.
  snprintf(head, sizeof(head), "%s|\n", GetModeName(static_cast<EFiscalMode>(GetFiscalMode())));
  AppendCut(bufmsg, size, head);
  // With a size of 100, a text of 60 characters still passes and one of 61 ends with -1.
  if (size < strlen(bufmsg) + kLineRoom) return -1;
  const uint32_t groups[3] = {manager.m_Data.m_Causes, SystemFlag(), manager.m_Data.m_ExtCauses};
  // Extended causes do not count here: set alone, they give 0 and are not listed.
  if (groups[0] == 0 && groups[1] == 0) return 0;
  for (int g = 0; g < 3; ++g) {
    const bool extended = g == 2;
    for (int bit = 0; bit < 32; ++bit) {
      if (!(groups[g] & (1u << bit))) continue;
      // Tested before each set bit, bit 24 included, so a line is begun only when it fits whole. A
      // cause set in both the record and the system flag is listed twice.
      if (size < strlen(bufmsg) + kLineRoom) return -1;
      if (!extended && bit == kUnlistedCauseBit) continue;
      char line[48];
      snprintf(line, sizeof(line), " %s\n", BitName(extended, bit));
      AppendCut(bufmsg, size, line);
    }
  }
  return 1;
}

void ModeGet(int shell, char* buffer, unsigned buffer_size) {
  if (shell != 0 || buffer == nullptr) return;
  StringPrintf(buffer, buffer_size, "\nPrinter mode:\n");
  // Under a hardware failure the record keeps its own mode while the printer acts as MODE_MBT, so
  // both are shown.
  if (hardware_there_is_fail()) {
    StringPrintf(buffer, buffer_size, "NVRAM -Current Mode: %s\n",
                 GetModeName(RecordedMode()));
    StringPrintf(buffer, buffer_size, "System-Current Mode: %s\n", GetModeName(MODE_MBT));
  } else {
    StringPrintf(buffer, buffer_size, "Current Mode: %s\n",
                 GetModeName(static_cast<EFiscalMode>(GetFiscalMode())));
  }
}

// Both branches finish with the heading of the extended causes, because the last statement lists
// their names for either of them. Text added after the branches would separate heading and names.
void ModeGetFlag(int shell, char* buffer, unsigned buffer_size) {
  if (shell != 0 || buffer == nullptr) return;
  const unsigned causes = RecordedCauses();
  const unsigned ext_causes = GetExtendedFlagFiscalMode();
  StringPrintf(buffer, buffer_size, "\nMode flags:\n");
  if (hardware_there_is_fail()) {
    StringPrintf(buffer, buffer_size, "System-Flag value: 0x%X\n  Flag description:\n",
                 SystemFlag());
    AppendNames(buffer, buffer_size, SystemFlag(), false);
    StringPrintf(buffer, buffer_size, "Nvram-Flag value: 0x%X\n  Flag description:\n",
                 causes);
    AppendNames(buffer, buffer_size, causes, false);
    StringPrintf(buffer, buffer_size, "Nvram-Ext-Flag value: 0x%X\n  Flag description:\n",
                 ext_causes);
  } else {
    StringPrintf(buffer, buffer_size, "Flag value: 0x%X\n  Flag description:\n",
                 causes);
    AppendNames(buffer, buffer_size, causes, false);
    StringPrintf(buffer, buffer_size, "Extended Flag value: 0x%X\n  Flag description:\n",
                 ext_causes);
  }
  AppendNames(buffer, buffer_size, ext_causes, true);
}

void GetNrSerieShell(int shell, char* buffer, unsigned buffer_size) {
  // Zeroed, so a getter that writes nothing leaves an empty text to print.
  char serial[32] = {}, brand[32] = {}, model[32] = {}, type[32] = {};
  g_FDController.DadosECF_GetNrFabrECF(serial, sizeof(serial));
  g_FDController.DadosECF_GetMarca(brand, sizeof(brand));
  g_FDController.DadosECF_GetModelo(model, sizeof(model));
  g_FDController.DadosECF_GetTipoECF(type, sizeof(type));
  if (shell != 0 || buffer == nullptr) return;
  StringPrintf(buffer, buffer_size, "\nPrinter Serial Number:\n");
  // The digest is proved before any field is shown; when it fails, the values already read are
  // dropped.
  if (g_FDController.CheckFDModelHash() != 1) {
    StringPrintf(buffer, buffer_size, "Fail! FiscalData Hash INVALID\n");
    return;
  }
  StringPrintf(buffer, buffer_size, "NrFabricante = \"%s\"\n", serial);
  StringPrintf(buffer, buffer_size, "Marca = \"%s\"\n", brand);
  StringPrintf(buffer, buffer_size, "Modelo = \"%s\"\n", model);
  StringPrintf(buffer, buffer_size, "Tipo = \"%s\"\n", type);
}

void GetJornadaShell() {
  if (g_FDController.CheckFDModelHash() == 1) g_FDController.Jornada_GetStatus();
}

// Answers 0 in every case, an unknown first word included, which does nothing.
int mode_cmd(int argc, char** argv) {
  if (argc < 2 || argv == nullptr) {
    ModeGet(1, nullptr, 0);
    return 0;
  }
  const char* word = argv[1];
  if (strcmp(word, "help") == 0 || strcmp(word, "?") == 0) {
    PutLines(kModeHelp);
  } else if (strcmp(word, "get") == 0) {
    // A missing second word becomes an empty text, so it can be compared like the others and ends
    // in the same branch as an unknown one.
    const char* what = argc > 2 ? argv[2] : "";
    if (strcmp(what, "flag") == 0) {
      ModeGetFlag(1, nullptr, 0);
    } else if (strcmp(what, "serialnumber") == 0) {
      GetNrSerieShell(1, nullptr, 0);
    } else if (strcmp(what, "jornada") == 0) {
      GetJornadaShell();
    } else {
      ModeGet(1, nullptr, 0);
    }
  }
  return 0;
}

int cmbd_test(int argc, char** argv) {
  // A missing argument array, word or pointer all become null here, and null is tested first
  // below, so strcmp gets a real text.
  const char* word = argc >= 2 && argv != nullptr ? argv[1] : nullptr;
  if (word == nullptr || strcmp(word, "help") == 0 || strcmp(word, "?") == 0) {
    PutLines(kCmbdHelp);
    return 0;
  }
  if (strcmp(word, "reset") == 0) {
    CmbdTestReset();
    return 0;
  }
  static const struct {
    const char* word;
    std::atomic<BOOL>* flag;
  } kSwitches[] = {
      {"mfdwrite", &g_MfdWriteTestError}, {"mfdread", &g_MfdReadTestError},
      {"mfwrite", &g_MfWriteTestError},   {"mfread", &g_MfReadTestError},
      {"fdload", &g_FiscalDataLoadTestError},
  };
  // Only exactly three arguments ending in "on" switch an error on. "mfread", "mfread off" and
  // "mfread on x" all store 0.
  const bool on = argc == 3 && argv[2] != nullptr && strcmp(argv[2], "on") == 0;
  for (const auto& entry : kSwitches) {
    // Relaxed order is enough because each switch stands alone: no other data is handed over with
    // it.
    if (strcmp(word, entry.word) == 0) entry.flag->store(on ? 1 : 0, std::memory_order_relaxed);
  }
  return 0;
}
