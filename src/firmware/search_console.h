// The console command "search" ("Search MFD"): walks the journal volume as
// its line asks, through the search of journal_volume/mfd_search.h, with
// the journal writer's acceptance rule, and prints nothing.
//
//   search                    the root walked twice with two iterators:
//                             every file, then COO 1-10 against COO 2-10
//   search LAST [dir]         the newest ".REZ" file below dir (the root)
//   search [mode] [initial [end]] [/R] [dir]
//                             dir (the root) walked once in mode COO, CRZ,
//                             DATE or TOTAL (the default), over the range
//                             initial-end (0-10000), with its
//                             subdirectories for "/R" or "/RECURSIVE"
//
// A command keeps nothing between two lines: each line's range and mode
// travel in the walk's own parameter block, and the search's shared values
// (its current directory, findCrz's range) are left as they are. It runs on
// the console shell's thread; the rule asks the logger thread about each
// file, as every reader of the volume does.
#ifndef VELQARA_FIRMWARE_SEARCH_CONSOLE_H_
#define VELQARA_FIRMWARE_SEARCH_CONSOLE_H_

#include <stdint.h>

#include "journal_volume/mfd_search.h"  // AcceptFileFunction

namespace velqara {

// One line of the "search" command, as the console splits it.
struct SearchCommand {
  enum Kind {
    kEveryWay,  // no argument: the root walked twice with two iterators
    kLastFile,  // LAST [dir]: the newest ".REZ" file below dir
    kWalk       // [mode] [initial [end]] [/R] [dir]: dir walked once
  };
  Kind kind;
  uint32_t mode;          // hDATE, hCRZ, hCOO or hTOTAL
  uint32_t initial;       // 0 unless given
  uint32_t end;           // 10000 unless given
  int recursive;          // 1 with "/R" or "/RECURSIVE"
  const char* directory;  // one of argv, or the root "\"
};

// The line (argv[0] is the command's name): the mode word (COO, CRZ, DATE,
// TOTAL, in upper or lower case; another word is not consumed and the mode
// is TOTAL) or LAST and its directory; then up to two numbers (digits only,
// at most 4294967295), "/R" or "/RECURSIVE", and the directory. Words after
// the directory are ignored. The result points into argv.
SearchCommand ParseSearchCommand(int argc, char** argv);

// Runs a parsed line with `accept` as the rule; the number of files found
// (LAST: 1 or 0).
int RunSearchCommand(const SearchCommand& command, AcceptFileFunction accept);

}  // namespace velqara

// The console command itself is MfdSearchServices::testMfdSearchServices,
// registered by MfdSearchServices::registerShellCommand (both declared in
// journal_volume/mfd_search.h, defined here).

#endif  // VELQARA_FIRMWARE_SEARCH_CONSOLE_H_
