// The journal file search on the printer's journal volume.
//
// FilesIterator walks a directory tree of the volume (platform/devices/fatfs.h
// calls) and returns, one per next() call, the files its acceptance rule
// lets through. The order is: the entries of a directory in the volume's
// listing order, then its subdirectories in the order met, each walked the
// same way, then (at the top) the file the journal writer holds open, when
// the listing did not present it already. On the journal volume this is
// year by year, month by month, file by file, in creation order.
//
// The rule answers for each path (and once with a null path at the end of
// the walk) with one of the MFD_* values below; the journal's own rules are
// ValidateJournalFile / ValidateRZJournalFile (journal_search_rules.h).
//
// An iterator belongs to one thread. It owns its child iterators; the
// parameter block is the caller's and must outlive the walk. The path that
// next() returns stays valid until the next call or the iterator's end.
// Paths never overrun their 257-byte buffers: a path that does not fit is
// refused, never cut.
//
// MfdSearchServices gathers the search's helpers: the newest ".REZ" file of
// the volume, wildcard matching over one directory, a current directory
// (getcwd, chdir and glob share it), the CRZ of a journal file name against
// a range, and whole walks (the console's "search" command,
// registerShellCommand and testMfdSearchServices, defined in
// firmware/search_console.cc, runs them). Its shared values are read and set
// on one thread at a time.
#ifndef VELQARA_JOURNAL_VOLUME_MFD_SEARCH_H_
#define VELQARA_JOURNAL_VOLUME_MFD_SEARCH_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "foundation/vyr_object.h"
#include "journal/journal_format.h"  // SearchParameters
#include "platform/devices/fatfs.h"

// Answers of an acceptance rule.
enum EMfdValidation {
  MFD_VALID_FILE_ACCEPTED = 0,      // the file is returned
  MFD_VALID_FILE_NOT_ACCEPTED = 1,  // a candidate: remembered as the last file
  MFD_INVALID_FILE_CONTINUE = 2,    // ignored
  MFD_CANCEL_SEARCH = -1,           // the walk stops for good
  MFD_LAST_FILE_REWIND = -2         // the last file first, then this one again
};

// State of an iterator's directory listing.
enum EFindState { FIND_NOT_START = 0, FIND_OPEN = 1, FIND_CLOSED = 2 };

// An acceptance rule: the path (null at the end of the walk) and the
// caller's parameter block; one of EMfdValidation.
typedef int (*AcceptFileFunction)(const char* name, SearchParameters* params);
// Where the top iterator learns the path of the file the writer holds open:
// fills a 256-byte buffer and answers 0, or anything else when none is open.
typedef int (*OpenFileQuery)(char* path);

class FilesIterator : public VyrObject {
 public:
  static const int kMaxFileName = 256;
  static const int kFileIteratorGrowth = 12;

  // An iterator that returns nothing until it is given a path.
  FilesIterator();
  // An iterator over `path` (at most 255 characters). A null rule is
  // acceptAll. recursive 1: subdirectories are walked too.
  FilesIterator(const char* path, AcceptFileFunction accept,
                SearchParameters* params, int recursive, int level);
  // Walks `first` to its end, then `second`; takes ownership of both.
  FilesIterator(FilesIterator* first, FilesIterator* second);
  // Closes an open listing and destroys the children, last first.
  ~FilesIterator();
  FilesIterator(const FilesIterator&) = delete;
  FilesIterator& operator=(const FilesIterator&) = delete;

  // Starts the walk again (with `accept` as the rule when it is not null)
  // and returns its first file.
  const char* first(AcceptFileFunction accept);
  // The next file the rule lets through; null at the end or once cancelled.
  // `parentLastFile` is the last candidate of the parent's walk.
  const char* next(const char* parentLastFile = nullptr);
  // The last candidate file before the current one.
  const char* last() const { return lastFile; }

  // Sets the rule here and on every child (ignored when null).
  void setValidationFunction(AcceptFileFunction accept);
  // Replaces the logger service as the source of the writer's open file
  // (null: the writer's open file is never offered).
  void setOpenFileQuery(OpenFileQuery query) { openFileQuery = query; }
  int getCancelled() const { return cancelled; }
  void setCancelled(int value) { cancelled = value; }
  int getNumberOfFileIterators() const { return numberFileIterators; }
  int getCountFiles() const { return countFiles; }

  // Joins path and name with exactly one '\' between them; a name beginning
  // with '.' gets a trailing '\'. 0, or -1 (dest empty) when the result does
  // not fit in size - 1 characters.
  static int append_filename(char* dest, const char* path, const char* name,
                             int size);
  // Every '/' becomes '\'; returns name.
  static char* fix_filename_slashes(char* name);
  // Upper case; returns name.
  static char* fix_filename_case(char* name);
  // The normal form of a path: upper case, '\' separators, no doubled '\',
  // no "\.\", and every "\..\" removed with the segment before it (the
  // leading '\' of an absolute path and a drive "x:" stay). 0, or -1 (dest
  // empty) when name is longer than 255 characters or the result does not
  // fit in size - 1.
  static int canonicalize_filename(char* dest, const char* name, int size);
  // Cuts path just after its last '\' (one in the first position does not
  // count) and returns it; without such a '\', "\" for a path that begins
  // with one and ".\" otherwise (constant texts).
  static const char* dirname(char* path);
  static int hasFirstDot(const char* name);
  // The entry's attributes are exactly FS_ATTR_DIRECTORY.
  static int isDirectory(const FS_FIND_DATA* findData);
  // The path opens as a directory.
  static int isDirectory(const char* path);
  // MFD_VALID_FILE_ACCEPTED for every name.
  static int acceptAll(const char* name, SearchParameters* params);

 private:
  void init();
  void restart();
  bool addChild(const char* childPath);
  const char* Return(const char* path);
  bool WasPresented(const char* path) const;
  const char* endOfWalk();

  char* pathNext;
  char path[kMaxFileName];
  AcceptFileFunction acceptFile;
  OpenFileQuery openFileQuery;
  FilesIterator** fileIterators;
  FilesIterator* current;
  int numberFileIterators;
  int currentFileIterator;
  int capacityFileIterators;
  int recursive;
  int findOpen;
  int cancelled;
  int jumpNext;
  int countFiles;
  int acceptFileReturn;
  int level;
  int openFileReturned;
  SearchParameters* searchParameters;
  FilesIterator* root;  // the top iterator, which keeps what was presented
  char fullPath[kMaxFileName + 1];
  char nextFile[kMaxFileName + 1];
  char lastFile[kMaxFileName + 1];
  char openFile[kMaxFileName + 1];
  char returned[kMaxFileName + 1];
  FS_FIND_DATA fsFindData;
  std::vector<std::string> presented;  // at the top: journal files the
                                       // rule was asked about
};

// Names collected by MfdSearchServices::glob.
struct MfdGlobData {
  int gl_pathc;      // names collected
  char** gl_pathv;   // each a malloc'ed copy (at most 256 characters)
  int gl_capacity;
};

class MfdSearchServices : public VyrObject {
 public:
  static const int maxFileName = 256;
  static const int globGrowth = 32;
  static const int kGlobAppend = 0x20;

  virtual ~MfdSearchServices() {}

  // A new top iterator over path (level 0); the caller deletes it. Null
  // when it cannot be had.
  static FilesIterator* findFiles(const char* path, AcceptFileFunction accept,
                                  int recursive, SearchParameters* params);
  // The newest ".REZ" file below path, copied into buffer (at most len - 1
  // characters and a terminator): the last entry of each directory,
  // falling back one entry at a time when a directory holds none, but never
  // to a directory's first entry. 0; -2 when there is none; -12 for no
  // buffer. Reentrant.
  static int findLastFile(const char* path, char* buffer, int len, int count);
  // Collects the entries of dirname(pattern) (the current directory when
  // that begins with '.') whose path matches the whole pattern; flags
  // kGlobAppend keeps the names collected before. -1 after errfunc(dir, -12)
  // when no list can be had, or errfunc(dir, -2) when the directory cannot
  // be listed; otherwise the match result of the last entry examined.
  static int glob(const char* pattern, int flags,
                  int (*errfunc)(const char* path, int err),
                  MfdGlobData* globData);
  static void globfree(MfdGlobData* globData);
  // 1 when the first m characters of name match the first n of pattern
  // ('*' any run, '?' one character, others themselves), else 0.
  static int matchPattern(const char* pattern, int n, const char* name, int m);
  // The current directory (at most size - 1 characters); buffer.
  static char* getcwd(char* buffer, int size);
  // Appends dir to the current directory when the result is a directory
  // and fits: 0; -2 otherwise (nothing changes).
  static int chdir(const char* dir);
  // 1 for "." and ".." and names beginning with "jornal".
  static int isValidFile(const char* name, int size);
  // 1 when the file opens for reading.
  static int exists(const char* path);
  static FS_FIND_DATA* allocateFindData();
  static void deallocateFindData(FS_FIND_DATA* data);
  static int errFunction(const char* path, int err);
  static int findDate(const char* name);
  static int findNothing(const char* name);
  static int findCoo(const char* name);
  // By the CRZ of a journal file name (the part after the last '\'): 1 when
  // the name is shorter than nine characters or its ninth is not '.';
  // otherwise its characters 5 to 8 are the CRZ: 0 within [initialValue,
  // endValue], -1 above, 1 below.
  static int findCrz(const char* name);

  // The console command "search" ("Search MFD"): registers it with the
  // console (the registration's result), and its handler, which runs the
  // line with the journal writer's rule and prints nothing (always 0).
  // Defined with the firmware's other console commands
  // (firmware/search_console.cc), which every program that starts the
  // firmware links; nothing below the firmware calls them.
  static int registerShellCommand();
  static int testMfdSearchServices(int argc, char** argv);

  // Walk a tree to its end (the second: two iterators stepped together);
  // the number of files returned.
  static int testFileIterator(const char* path, AcceptFileFunction accept,
                              int recursive, SearchParameters* params);
  static int testDoubleFileIterator(const char* path, AcceptFileFunction accept,
                                    int recursive, SearchParameters* params1,
                                    SearchParameters* params2);

  // The current directory of getcwd, chdir and glob ("\" at start).
  static char globalDir[maxFileName];
  // findCrz's range (0 and 10000 at start), set by its caller.
  static uint32_t initialValue;
  static uint32_t endValue;
};

#endif  // VELQARA_JOURNAL_VOLUME_MFD_SEARCH_H_
