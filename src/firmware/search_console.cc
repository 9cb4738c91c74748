/*
 * Turns one console line into a SearchCommand and runs it through the journal volume search. The
 * registered handler passes argc and argv to ParseSearchCommand, then hands the result to
 * RunSearchCommand with ValidateFile as the acceptance rule. Parsing goes left to right and has no
 * error result: a word that fits no optional slot is taken as the directory. The parsed command
 * may point into argv, so it must run while those words still exist.
 */
#include "firmware/search_console.h"

#include <stdint.h>
#include <string.h>

#include "journal/journal_format.h"  // SearchParameters, hCOO...
#include "platform/os/kernel.h"
#include "storage/logger_service.h"  // ValidateFile

namespace velqara {

namespace {

const char kRoot[] = "\\";
const uint32_t kDefaultEnd = 10000;

bool IsWord(const char* word, const char* upper, const char* lower) {
  return strcmp(word, upper) == 0 || strcmp(word, lower) == 0;
}

// A word of digits only whose value fits 32 bits.
bool ParseNumber(const char* word, uint32_t* value) {
  // Without this test an empty word would skip the loop and count as 0.
  if (word[0] == '\0') return false;
  uint64_t n = 0;
  for (const char* c = word; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(*c - '0');
    // Tested after each digit, so n is at most 4294967295 before the next multiplication and the
    // 64-bit sum cannot wrap. 4294967296 is refused with *value untouched.
    if (n > UINT32_MAX) return false;
  }
  *value = static_cast<uint32_t>(n);
  return true;
}

// The mode a word selects; false for a word that is no mode.
bool ParseMode(const char* word, uint32_t* mode) {
  static const struct {
    const char* upper;
    const char* lower;
    uint32_t mode;
  } kModes[] = {
      {"COO", "coo", hCOO}, {"CRZ", "crz", hCRZ},
      {"DATE", "date", hDATE}, {"TOTAL", "total", hTOTAL},
  };
  for (const auto& m : kModes) {
    if (IsWord(word, m.upper, m.lower)) {
      *mode = m.mode;
      return true;
    }
  }
  return false;
}

}  // namespace

SearchCommand ParseSearchCommand(int argc, char** argv) {
  SearchCommand command = {SearchCommand::kWalk, hTOTAL, 0, kDefaultEnd, 0, kRoot};
  if (argc <= 1 || argv == nullptr) {
    command.kind = SearchCommand::kEveryWay;
    return command;
  }
  int i = 1;
  if (IsWord(argv[i], "LAST", "last")) {
    command.kind = SearchCommand::kLastFile;
    if (argc > 2) command.directory = argv[2];
    return command;
  }
  if (ParseMode(argv[i], &command.mode)) ++i;
  // A refused word leaves both the default and i as they were, so the next test sees the same
  // word: "coo 5 /R" gives initial 5, end 10000 and recursive 1.
  if (i < argc && ParseNumber(argv[i], &command.initial)) ++i;
  if (i < argc && ParseNumber(argv[i], &command.end)) ++i;
  if (i < argc && IsWord(argv[i], "/R", "/RECURSIVE")) {
    command.recursive = 1;
    ++i;
  }
  if (i < argc) command.directory = argv[i];
  return command;
}

int RunSearchCommand(const SearchCommand& command, AcceptFileFunction accept) {
  switch (command.kind) {
    case SearchCommand::kEveryWay: {
      SearchParameters every1 = {hTOTAL, 0, 0, 0, 0};
      SearchParameters every2 = every1;
      SearchParameters coo1 = {hCOO, 1, 10, 0, 0};
      SearchParameters coo2 = {hCOO, 2, 10, 0, 0};
      return MfdSearchServices::testDoubleFileIterator(kRoot, accept, 1, &every1, &every2) +
             MfdSearchServices::testDoubleFileIterator(kRoot, accept, 1, &coo1, &coo2);
    }
    case SearchCommand::kLastFile: {
      char name[FilesIterator::kMaxFileName + 1] = {};
      // An answer of 0 means found and becomes a count of 1; the name itself is dropped.
      return MfdSearchServices::findLastFile(command.directory, name, sizeof(name), 0) == 0 ? 1
                                                                                           : 0;
    }
    case SearchCommand::kWalk:
      break;
  }
  SearchParameters params = {command.mode, command.initial, command.end, 0, 0};
  return MfdSearchServices::testFileIterator(command.directory, accept, command.recursive,
                                             &params);
}

}  // namespace velqara

int MfdSearchServices::testMfdSearchServices(int argc, char** argv) {
  velqara::RunSearchCommand(velqara::ParseSearchCommand(argc, argv), ValidateFile);
  // The count is dropped, so the shell gets 0 whatever was found.
  return 0;
}

int MfdSearchServices::registerShellCommand() {
  return RegisterCommand("search", testMfdSearchServices, "Search MFD");
}
