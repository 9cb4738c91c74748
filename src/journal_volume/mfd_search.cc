/*
 * Walks directory trees on the FAT volume and hands out paths one at a time, while a caller's rule
 * function decides whether each is returned, passed over, presented again or ends the search.
 * FilesIterator::next goes through a directory's own entries first, then through child iterators
 * made for its subdirectories; the top level finally offers the writer's open file and tells the
 * rule that the walk is over. The iterators of one tree share the top one's list of presented
 * paths, which keeps that open file from being offered twice. MfdSearchServices builds on the same
 * path helpers for finding a last file, wildcard matching and number ranges; its current directory
 * and range limits are static, so all callers share them.
 */
#include "journal_volume/mfd_search.h"

#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include <new>

#include "storage/logger_service.h"

namespace {

const int kPathBuffer = FilesIterator::kMaxFileName + 1;

bool EndsWith(const char* text, const char* tail) {
  size_t n = strlen(text), m = strlen(tail);
  // The length test comes first; without it a tail longer than the text would make the comparison
  // start before the buffer.
  return n >= m && memcmp(text + n - m, tail, m) == 0;
}

// A path without its leading '\', for comparing absolute and relative forms.
const char* WithoutRoot(const char* path) {
  return path[0] == '\\' ? path + 1 : path;
}

// Replaces every occurrence of `from` by `to` (not longer) until none is
// left.
void ReplaceAll(char* text, const char* from, const char* to) {
  // Each search starts again from the beginning, so matches formed by a replacement are caught
  // too: three backslashes become two, then one. `to` must not contain `from`, or the loop would
  // not end.
  size_t from_length = strlen(from), to_length = strlen(to);
  for (char* at = strstr(text, from); at != nullptr; at = strstr(text, from)) {
    memmove(at + to_length, at + from_length, strlen(at + from_length) + 1);
    memcpy(at, to, to_length);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// FilesIterator

FilesIterator::FilesIterator() { init(); }

// A null rule leaves the accept-all default from init. A path that is null or too long leaves path
// empty, and the walk then finds no entries.
FilesIterator::FilesIterator(const char* a_path, AcceptFileFunction accept,
                             SearchParameters* params, int a_recursive,
                             int a_level) {
  init();
  if (accept != nullptr) acceptFile = accept;
  searchParameters = params;
  recursive = a_recursive;
  level = a_level;
  if (a_path != nullptr && strlen(a_path) < sizeof(path)) {
    strzcpy(path, sizeof(path), a_path);
  }
}

// Chains two walks under one parent, which takes ownership of both. Children made by findFiles
// keep level 0 and their own root, so each does its own end of walk and has its own list of
// presented paths.
FilesIterator::FilesIterator(FilesIterator* first, FilesIterator* second) {
  init();
  findOpen = FIND_CLOSED;   // no directory of its own
  openFileQuery = nullptr;  // each child offers the open file itself
  for (FilesIterator* child : {first, second}) {
    if (child == nullptr) continue;
    if (numberFileIterators < capacityFileIterators) {
      fileIterators[numberFileIterators++] = child;
    } else {
      // Reached when the child array could not be allocated; the child already belongs to this
      // object, so it is freed here.
      delete child;
    }
  }
}

FilesIterator::~FilesIterator() {
  // next() marks the search closed once it runs out of entries, so the handle is closed here just
  // when a walk was left halfway.
  if (findOpen == FIND_OPEN) fatfs_FindClose(&fsFindData);
  for (int i = numberFileIterators - 1; i >= 0; --i) delete fileIterators[i];
  VyrObject::free(fileIterators);
}

// Sets the state common to the constructors. pathNext and root point into this very object;
// addChild later redirects a child's root to the top of the tree. If the array allocation fails
// the capacity stays 0, and addChild tries again when it needs a slot.
void FilesIterator::init() {
  pathNext = path;
  path[0] = '\0';
  acceptFile = acceptAll;
  openFileQuery = GetOpenLoggerFullPath;
  capacityFileIterators = 0;
  fileIterators = static_cast<FilesIterator**>(
      VyrObject::malloc(sizeof(FilesIterator*) * kFileIteratorGrowth));
  if (fileIterators != nullptr) capacityFileIterators = kFileIteratorGrowth;
  current = nullptr;
  numberFileIterators = 0;
  currentFileIterator = -1;
  recursive = 0;
  findOpen = FIND_NOT_START;
  cancelled = 0;
  jumpNext = 0;
  countFiles = 0;
  acceptFileReturn = -1;
  level = 0;
  openFileReturned = 0;
  searchParameters = nullptr;
  root = this;
  fullPath[0] = nextFile[0] = lastFile[0] = openFile[0] = returned[0] = '\0';
  memset(&fsFindData, 0, sizeof(fsFindData));
}

// Drops the children and the walk's progress but keeps the path, rule, parameters and child array,
// so the next call of next() reads the directory from its start.
void FilesIterator::restart() {
  if (findOpen == FIND_OPEN) fatfs_FindClose(&fsFindData);
  for (int i = numberFileIterators - 1; i >= 0; --i) delete fileIterators[i];
  numberFileIterators = 0;
  currentFileIterator = -1;
  current = nullptr;
  findOpen = FIND_NOT_START;
  cancelled = jumpNext = countFiles = openFileReturned = 0;
  acceptFileReturn = -1;
  fullPath[0] = nextFile[0] = lastFile[0] = openFile[0] = returned[0] = '\0';
  presented.clear();
}

const char* FilesIterator::first(AcceptFileFunction accept) {
  if (accept != nullptr) setValidationFunction(accept);
  restart();
  return next(nullptr);
}

// Passes the rule down to children that exist already; later ones get it from acceptFile when
// addChild creates them.
void FilesIterator::setValidationFunction(AcceptFileFunction accept) {
  if (accept == nullptr) return;
  acceptFile = accept;
  for (int i = 0; i < numberFileIterators; ++i) {
    fileIterators[i]->setValidationFunction(accept);
  }
}

// Makes room if needed and appends an iterator one level deeper. On false nothing was added and
// the existing children are intact, because the old array is released after its contents are
// copied.
bool FilesIterator::addChild(const char* childPath) {
  if (numberFileIterators == capacityFileIterators) {
    int grown = capacityFileIterators + kFileIteratorGrowth;
    FilesIterator** bigger = static_cast<FilesIterator**>(
        VyrObject::malloc(sizeof(FilesIterator*) * grown));
    if (bigger == nullptr) return false;
    if (numberFileIterators > 0) {
      memcpy(bigger, fileIterators, sizeof(FilesIterator*) * numberFileIterators);
    }
    VyrObject::free(fileIterators);
    fileIterators = bigger;
    capacityFileIterators = grown;
  }
  FilesIterator* child = new FilesIterator(childPath, acceptFile,
                                           searchParameters, recursive,
                                           level + 1);
  if (child == nullptr) return false;  // the subdirectory is skipped
  // Shares the top iterator's presented list, so a path met at any depth is found by the check in
  // endOfWalk.
  child->root = root;
  fileIterators[numberFileIterators++] = child;
  return true;
}

const char* FilesIterator::Return(const char* file) {
  // The caller gets a separate buffer, since fullPath and lastFile change as the walk goes on. The
  // text holds until this iterator returns another path or restarts; the test avoids copying the
  // buffer onto itself.
  if (file != returned) strzcpy(returned, sizeof(returned), file);
  return returned;
}

bool FilesIterator::WasPresented(const char* file) const {
  // An exact comparison is enough because both sides went through canonicalize_filename, which
  // settles case and slashes; just the leading backslash may still differ.
  for (const std::string& seen : root->presented) {
    if (strcmp(WithoutRoot(seen.c_str()), WithoutRoot(file)) == 0) return true;
  }
  return false;
}

// Returns the next accepted path, or null at the end or after a cancel. Position is kept in the
// object between calls: the directory search first, then the index of the current child.
// parentLastFile gives a child the path that came before its directory, so that a rewind on its
// first entry has something to return.
const char* FilesIterator::next(const char* parentLastFile) {
  if (parentLastFile != nullptr && lastFile[0] == '\0') {
    strzcpy(lastFile, sizeof(lastFile), parentLastFile);
  }

  // This directory's own entries.
  while (!cancelled && findOpen != FIND_CLOSED) {
    // Set when the rule answered with a rewind: the current entry is presented again without
    // reading another. With A accepted and a rewind on B, the caller gets A, and the next call
    // puts B to the rule once more.
    bool again = jumpNext != 0;
    bool found;
    if (again) {
      jumpNext = 0;
      found = nextFile[0] != '\0';
    } else if (findOpen == FIND_NOT_START) {
      nextFile[0] = '\0';
      memset(&fsFindData, 0, sizeof(fsFindData));
      findOpen = FIND_OPEN;
      found = pathNext[0] != '\0' &&
              fatfs_FindFirstFile(&fsFindData, pathNext, nextFile,
                                  sizeof(nextFile)) == 0;
      nextFile[sizeof(nextFile) - 1] = '\0';
      found = found && nextFile[0] != '\0';
    } else {
      // Here nonzero means success, whereas fatfs_FindFirstFile above reports success with 0.
      found = fatfs_FindNextFile(&fsFindData) != 0;
      if (found) strzcpy(nextFile, sizeof(nextFile), fsFindData.m_FileName);
      found = found && nextFile[0] != '\0';
    }
    // fullPath still holds the previous entry at this point and is about to be overwritten.
    // Ignored entries have emptied it, so lastFile stays on the last path that counted.
    if (fullPath[0] != '\0') strzcpy(lastFile, sizeof(lastFile), fullPath);
    if (!found) {
      fatfs_FindClose(&fsFindData);
      findOpen = FIND_CLOSED;
      break;
    }
    // Besides other names with a leading dot, this drops "." and "..", which would lead a
    // recursive walk back into the same directory or its parent.
    if (hasFirstDot(nextFile)) continue;
    char joined[kPathBuffer];
    if (append_filename(joined, pathNext, nextFile, sizeof(joined)) != 0 ||
        canonicalize_filename(fullPath, joined, sizeof(fullPath)) != 0) {
      fullPath[0] = '\0';  // a path that does not fit is not walked
      continue;
    }
    // The child is just queued here and walked after this directory's own entries. An entry
    // presented again after a rewind must not be queued twice, and a walk whose path begins with a
    // dot does not descend.
    if (!again && recursive && isDirectory(&fsFindData) && path[0] != '.') {
      addChild(fullPath);
    }
    // Directories are put to the rule just like files, so a rule that wants files alone has to
    // turn them away itself.
    int answer = acceptFile(fullPath, searchParameters);
    acceptFileReturn = answer;
    // Recorded even when the rule does not accept the path: endOfWalk needs to know what was
    // shown, not what was taken. A rewound entry may be listed twice, which does not affect the
    // lookup.
    if (answer != MFD_INVALID_FILE_CONTINUE) root->presented.push_back(fullPath);
    switch (answer) {
      case MFD_VALID_FILE_ACCEPTED:
        ++countFiles;
        return Return(fullPath);
      case MFD_VALID_FILE_NOT_ACCEPTED:
        ++countFiles;  // remembered as the last file at the next step
        break;
      case MFD_CANCEL_SEARCH:
        // Stays set until restart, so later calls return null at once.
        cancelled = 1;
        return nullptr;
      case MFD_LAST_FILE_REWIND:
        jumpNext = 1;
        if (lastFile[0] != '\0') return Return(lastFile);
        break;  // nothing before it: present it again at once
      default:
        fullPath[0] = '\0';  // ignored: never the last file
        break;
    }
  }

  // Then the subdirectories, in the order met.
  if (!cancelled) {
    // The index survives between calls: a child that returned a file is asked again next time, and
    // the walk moves to its sibling when it returns null.
    if (currentFileIterator < 0) currentFileIterator = 0;
    while (currentFileIterator < numberFileIterators) {
      current = fileIterators[currentFileIterator];
      const char* file = current->next(lastFile);
      // A cancel inside a subdirectory is copied upwards level by level, which stops the whole
      // tree.
      cancelled = current->cancelled;
      // Brings the child's last path back up, so the next sibling receives it as the file before
      // its own first entry.
      if (current->lastFile[0] != '\0') {
        strzcpy(lastFile, sizeof(lastFile), current->lastFile);
      }
      if (file != nullptr) {
        ++countFiles;
        return Return(file);
      }
      if (cancelled) return nullptr;
      ++currentFileIterator;
    }
  }

  // A child just reports that it has run out; the end of the walk is announced to the rule once
  // for the tree, by its top iterator.
  if (level != 0 || cancelled) return nullptr;
  return endOfWalk();
}

// At the top, after the tree: the writer's open file, then the rule's
// answer to the end of the walk.
const char* FilesIterator::endOfWalk() {
  // The final entry has had no following step to save it, so it becomes the last file here; a
  // rewind at the end can then return it.
  if (fullPath[0] != '\0') strzcpy(lastFile, sizeof(lastFile), fullPath);
  fullPath[0] = '\0';
  // After a rewind the open file found earlier is kept and offered again, without asking the
  // writer a second time.
  if (acceptFileReturn != MFD_LAST_FILE_REWIND) {
    openFile[0] = '\0';
    char asked[kPathBuffer];
    memset(asked, 0, sizeof(asked));
    if (!openFileReturned && openFileQuery != nullptr &&
        openFileQuery(asked) == 0 && asked[0] != '\0') {
      asked[sizeof(asked) - 1] = '\0';
      // The writer names its file from the volume's root, as the walk does.
      char absolute[kPathBuffer] = "\\";
      // A name such as "DIR\F.REZ", with neither a leading slash nor a drive, becomes
      // "\DIR\F.REZ".
      bool relative = asked[0] != '\\' && asked[0] != '/' &&
                      strchr(asked, ':') == nullptr;
      // One character is for the added backslash, and the strict comparison leaves room for the
      // terminator.
      bool fits = strlen(asked) + 1 < sizeof(absolute);
      if (fits) strcat(absolute, asked);
      // The order matters: canonicalize_filename fills openFile, which WasPresented then reads.
      if ((relative && !fits) ||
          canonicalize_filename(openFile, relative ? absolute : asked,
                                sizeof(openFile)) != 0 ||
          WasPresented(openFile)) {
        openFile[0] = '\0';  // the listing presented it already
      }
    }
  }
  // A null path is how the rule learns that nothing is left to present.
  const char* offer = !openFileReturned && openFile[0] != '\0' ? openFile
                                                               : nullptr;
  int answer = acceptFile(offer, searchParameters);
  acceptFileReturn = answer;
  if (offer != nullptr) {
    // Any answer except a rewind settles the open file, so it is not offered again until a
    // restart.
    if (answer != MFD_LAST_FILE_REWIND) openFileReturned = 1;
    if (answer == MFD_VALID_FILE_ACCEPTED) {
      ++countFiles;
      return Return(offer);
    }
    if (answer == MFD_VALID_FILE_NOT_ACCEPTED) {
      ++countFiles;
      strzcpy(lastFile, sizeof(lastFile), offer);
    }
  }
  if (answer == MFD_CANCEL_SEARCH) {
    cancelled = 1;
    return nullptr;
  }
  if (answer == MFD_LAST_FILE_REWIND) {
    // Each further call asks the rule again, so a rule that keeps answering with a rewind would
    // keep a loop over next() running on the same last file.
    return lastFile[0] != '\0' ? Return(lastFile) : nullptr;
  }
  if (offer == nullptr) return nullptr;

  // The open file was offered and not taken: now the end of the walk.
  answer = acceptFile(nullptr, searchParameters);
  acceptFileReturn = answer;
  if (answer == MFD_CANCEL_SEARCH) cancelled = 1;
  if (answer == MFD_LAST_FILE_REWIND && lastFile[0] != '\0') {
    return Return(lastFile);
  }
  return nullptr;
}

// Joins directory and name with exactly one backslash between them. A name with a leading dot also
// gets one at its end, so that canonicalize_filename can recognise it: "\A" and ".." give
// "\A\..\", which reduces to "\". dest is emptied before a_path is read, so the two must not be
// the same buffer; on -1 it is an empty string.
int FilesIterator::append_filename(char* dest, const char* a_path,
                                   const char* name, int size) {
  if (dest == nullptr || size <= 0) return -1;
  dest[0] = '\0';
  if (a_path == nullptr || name == nullptr) return -1;
  size_t path_length = strlen(a_path);
  bool separator = path_length > 0 && a_path[path_length - 1] == '\\';
  while (*name == '\\') ++name;
  size_t need = path_length + (separator ? 0 : 1) + strlen(name) +
                (name[0] == '.' ? 1 : 0);
  if (need > static_cast<size_t>(size - 1)) return -1;
  strcpy(dest, a_path);
  if (!separator) strcat(dest, "\\");
  strcat(dest, name);
  if (name[0] == '.') strcat(dest, "\\");
  return 0;
}

char* FilesIterator::fix_filename_slashes(char* name) {
  for (char* p = name; p != nullptr && *p != '\0'; ++p) {
    if (*p == '/') *p = '\\';
  }
  return name;
}

char* FilesIterator::fix_filename_case(char* name) {
  return name != nullptr ? strupr(name) : name;
}

// Brings a path to one spelling: "a//b/./c/../d" becomes "A\B\D". Slashes are turned first because
// the later steps look for backslashes. dest is cleared before name is read, so they must be
// separate buffers; a name that is too long leaves dest empty and returns -1.
int FilesIterator::canonicalize_filename(char* dest, const char* name,
                                         int size) {
  if (dest == nullptr || size <= 0) return -1;
  dest[0] = '\0';
  if (name == nullptr || strlen(name) > kMaxFileName - 1) return -1;
  char work[kMaxFileName];
  strzcpy(work, sizeof(work), name);
  fix_filename_case(work);
  fix_filename_slashes(work);
  ReplaceAll(work, "\\\\", "\\");
  ReplaceAll(work, "\\.\\", "\\");
  // "\..\" goes with the segment before it.
  for (char* up = strstr(work, "\\..\\"); up != nullptr;
       up = strstr(work, "\\..\\")) {
    char* start = up;
    while (start > work && start[-1] != '\\' && start[-1] != ':') --start;
    // Nothing before it (the root, a drive): only the "..\" goes.
    if (start >= up) start = up + 1;
    // Skips the four characters of "\..\". For "A\C\..\D" start has moved back to C and the result
    // is "A\D"; for "\..\A" there is no segment to drop, start is just past the root and the
    // result is "\A".
    char* after = up + 4;
    memmove(start, after, strlen(after) + 1);
  }
  if (strlen(work) > static_cast<size_t>(size - 1)) return -1;
  strcpy(dest, work);
  return 0;
}

// Cuts the caller's buffer after the last backslash: "A\B.REZ" becomes "A\". For "\B.REZ" and
// "B.REZ" it returns the constants "\" and ".\" and leaves the buffer alone, so callers must use
// the returned pointer.
const char* FilesIterator::dirname(char* a_path) {
  if (a_path == nullptr) return ".\\";
  char* cut = strrchr(a_path, '\\');
  if (cut != nullptr && cut != a_path) {
    cut[1] = '\0';
    return a_path;
  }
  return a_path[0] == '\\' ? "\\" : ".\\";
}

int FilesIterator::hasFirstDot(const char* name) {
  return name != nullptr && name[0] == '.' ? 1 : 0;
}

int FilesIterator::isDirectory(const FS_FIND_DATA* findData) {
  return findData != nullptr && findData->m_Attributes == FS_ATTR_DIRECTORY
             ? 1
             : 0;
}

int FilesIterator::isDirectory(const char* a_path) {
  // Being able to open the path as a directory is the test; the handle is closed at once.
  FS_DIR* dir = fatfs_OpenDir(a_path);
  if (dir == nullptr) return 0;
  fatfs_CloseDir(dir);
  return 1;
}

int FilesIterator::acceptAll(const char*, SearchParameters*) {
  return MFD_VALID_FILE_ACCEPTED;
}

// ---------------------------------------------------------------------------
// MfdSearchServices

char MfdSearchServices::globalDir[MfdSearchServices::maxFileName] = "\\";
// Inclusive limits for findCrz. It reads four digits, at most 9999, so the initial upper limit of
// 10000 shuts nothing out.
uint32_t MfdSearchServices::initialValue = 0;
uint32_t MfdSearchServices::endValue = 10000;

// The caller owns the iterator and deletes it. Level 0 makes it the top of its tree, the one that
// runs endOfWalk.
FilesIterator* MfdSearchServices::findFiles(const char* path,
                                            AcceptFileFunction accept,
                                            int recursive,
                                            SearchParameters* params) {
  return new FilesIterator(path, accept, params, recursive, 0);
}

// Follows the last listed entry of each directory downwards until a path cannot be listed, and
// takes that path if it ends in .REZ or .rez. "Last" means listing order, not date. A count of 0
// goes to the end of the listing; any other count stops after that many steps past the first
// entry.
int MfdSearchServices::findLastFile(const char* path, char* buffer, int len,
                                    int count) {
  if (buffer == nullptr || len <= 0) return -12;
  if (path == nullptr) return -2;
  FS_FIND_DATA find;
  memset(&find, 0, sizeof(find));
  char name[kPathBuffer] = "";
  bool listed = fatfs_FindFirstFile(&find, path, name, sizeof(name)) == 0;
  name[sizeof(name) - 1] = '\0';
  if (!listed || name[0] == '\0') {
    if (listed) fatfs_FindClose(&find);
    if (EndsWith(path, ".REZ") || EndsWith(path, ".rez")) {
      strzcpy(buffer, len, path);
      return 0;
    }
    return -2;
  }
  int index = 0;
  while ((count == 0 || index < count) && fatfs_FindNextFile(&find) != 0) {
    strzcpy(name, sizeof(name), find.m_FileName);
    ++index;
  }
  // Closed before the recursion, so searches do not pile up with the depth of the tree.
  fatfs_FindClose(&find);
  count = index;
  if (name[0] == '.') return -2;
  char below[kPathBuffer];
  if (FilesIterator::append_filename(below, path, name, sizeof(below)) != 0) {
    return -2;
  }
  int result = findLastFile(below, buffer, len, 0);
  // A dead end falls back to the entry before it: with three steps taken, the retry uses count 2,
  // then 1. It stops there because a count of 0 would mean the last entry again and the search
  // would not end.
  if (result == -2 && count > 1) {
    return findLastFile(path, buffer, len, count - 1);
  }
  return result;
}

int MfdSearchServices::glob(const char* pattern, int flags,
                            int (*errfunc)(const char* path, int err),
                            MfdGlobData* globData) {
  if (pattern == nullptr || globData == nullptr) return -1;
  if (errfunc == nullptr) errfunc = errFunction;
  char dir[kPathBuffer];
  strzcpy(dir, sizeof(dir), pattern);
  // dirname shortens the copy in dir; pattern stays whole, because full paths are matched against
  // it below.
  const char* directory = FilesIterator::dirname(dir);
  if (directory[0] == '.') directory = globalDir;
  // Without kGlobAppend a new array replaces the old pointer, so earlier results must be released
  // with globfree first. With it, new paths are added behind the existing ones.
  if ((flags & kGlobAppend) == 0 || globData->gl_pathv == nullptr) {
    globData->gl_pathc = 0;
    globData->gl_capacity = 0;
    globData->gl_pathv =
        static_cast<char**>(VyrObject::malloc(sizeof(char*) * globGrowth));
    if (globData->gl_pathv == nullptr) {
      errfunc(directory, -12);
      return -1;
    }
    globData->gl_capacity = globGrowth;
  }
  FS_FIND_DATA find;
  memset(&find, 0, sizeof(find));
  char name[kPathBuffer] = "";
  if (fatfs_FindFirstFile(&find, directory, name, sizeof(name)) != 0 ||
      name[0] == '\0') {
    errfunc(directory, -2);
    return -1;
  }
  int result = 0;
  int pattern_length = static_cast<int>(strlen(pattern));
  do {
    char full[kPathBuffer];
    if (FilesIterator::append_filename(full, directory, name, sizeof(full)) != 0) {
      // In a do-while, continue goes to the condition, which fetches the next name; a path that is
      // too long is skipped without stalling the loop.
      continue;
    }
    result = matchPattern(pattern, pattern_length, full,
                          static_cast<int>(strlen(full)));
    if (result != 1) continue;
    // Grows while one slot is still spare. If growing fails, the paths gathered so far stay in
    // globData for globfree.
    if (globData->gl_pathc + 1 >= globData->gl_capacity) {
      int grown = globData->gl_capacity + globGrowth;
      char** bigger =
          static_cast<char**>(VyrObject::malloc(sizeof(char*) * grown));
      if (bigger == nullptr) {
        errfunc(directory, -12);
        fatfs_FindClose(&find);
        return -1;
      }
      memcpy(bigger, globData->gl_pathv, sizeof(char*) * globData->gl_pathc);
      VyrObject::free(globData->gl_pathv);
      globData->gl_pathv = bigger;
      globData->gl_capacity = grown;
    }
    char* copy = strndup(full, maxFileName);
    if (copy != nullptr) globData->gl_pathv[globData->gl_pathc++] = copy;
  } while (fatfs_FindNextFile(&find) != 0 &&
           strzcpy(name, sizeof(name), find.m_FileName) != nullptr);
  fatfs_FindClose(&find);
  return result;
}

// Leaves the structure empty, so a second call returns at the first test.
void MfdSearchServices::globfree(MfdGlobData* globData) {
  if (globData == nullptr || globData->gl_pathv == nullptr) return;
  for (int i = 0; i < globData->gl_pathc; ++i) {
    VyrObject::free(globData->gl_pathv[i]);
  }
  VyrObject::free(globData->gl_pathv);
  globData->gl_pathv = nullptr;
  globData->gl_pathc = 0;
  globData->gl_capacity = 0;
}

// Matches the whole name, case-sensitively: '?' takes one character and '*' any run, backslashes
// included. For "A*C" and "ABCC" the star first takes nothing, then B, then BC, and the final C
// matches.
int MfdSearchServices::matchPattern(const char* pattern, int n,
                                    const char* name, int m) {
  if (pattern == nullptr || name == nullptr) return 0;
  int p = 0, s = 0, star = -1, resume = 0;
  while (s < m) {
    if (p < n && (pattern[p] == '?' || pattern[p] == name[s])) {
      ++p;
      ++s;
    } else if (p < n && pattern[p] == '*') {
      star = p++;
      resume = s;
    } else if (star >= 0) {
      // On a mismatch the latest star takes one more character and matching resumes after it.
      // Earlier stars need no second try, so one saved position is enough.
      p = star + 1;
      s = ++resume;
    } else {
      return 0;
    }
  }
  while (p < n && pattern[p] == '*') ++p;
  return p == n ? 1 : 0;
}

char* MfdSearchServices::getcwd(char* buffer, int size) {
  if (buffer != nullptr) strzcpy(buffer, size, globalDir);
  return buffer;
}

// dir is joined below the current directory, even with a leading backslash, which append_filename
// strips. globalDir changes after the directory has been opened successfully, so a failure leaves
// it as it was.
int MfdSearchServices::chdir(const char* dir) {
  char joined[maxFileName];
  if (dir == nullptr ||
      FilesIterator::append_filename(joined, globalDir, dir, sizeof(joined)) != 0 ||
      !FilesIterator::isDirectory(joined)) {
    return -2;
  }
  strzcpy(globalDir, sizeof(globalDir), joined);
  return 0;
}

// The prefix is compared at the start of the string, so this needs a bare name, not a path.
int MfdSearchServices::isValidFile(const char* name, int /*size*/) {
  if (name == nullptr) return 0;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 1;
  return strncmp(name, "jornal", 6) == 0 ? 1 : 0;
}

int MfdSearchServices::exists(const char* path) {
  FS_FILE* file = fatfs_FOpen(path, "r");
  if (file == nullptr) return 0;
  fatfs_FClose(file);
  return 1;
}

// Returns a zeroed block, or null when memory is short; it is released with deallocateFindData.
FS_FIND_DATA* MfdSearchServices::allocateFindData() {
  void* data = VyrObject::malloc(sizeof(FS_FIND_DATA));
  if (data != nullptr) memset(data, 0, sizeof(FS_FIND_DATA));
  return static_cast<FS_FIND_DATA*>(data);
}

void MfdSearchServices::deallocateFindData(FS_FIND_DATA* data) {
  VyrObject::free(data);
}

int MfdSearchServices::errFunction(const char*, int) { return 0; }
int MfdSearchServices::findDate(const char*) { return 1; }
int MfdSearchServices::findNothing(const char*) { return 1; }
int MfdSearchServices::findCoo(const char*) { return 1; }

// Reads characters 5 to 8 of an eight-character base name as a number. With limits 100 and 200,
// "ABCD0123.REZ" gives 123 and answers 0, "ABCD0050.REZ" answers 1 and "ABCD0300.REZ" answers -1.
// Names of another shape answer 1.
int MfdSearchServices::findCrz(const char* name) {
  if (name == nullptr) return 1;
  const char* file = strrchr(name, '\\');
  file = file != nullptr ? file + 1 : name;
  // The length test must come first, so that file[8] is inside the string.
  if (strlen(file) < 9 || file[8] != '.') return 1;
  uint32_t crz = 0;
  for (int i = 4; i < 8; ++i) {
    // The cast is needed because isdigit is undefined for negative char values, which bytes above
    // 127 can be.
    if (!isdigit(static_cast<unsigned char>(file[i]))) return 1;
    crz = crz * 10 + static_cast<uint32_t>(file[i] - '0');
  }
  if (crz < initialValue) return 1;
  if (crz > endValue) return -1;
  return 0;
}

int MfdSearchServices::testFileIterator(const char* path,
                                        AcceptFileFunction accept,
                                        int recursive,
                                        SearchParameters* params) {
  FilesIterator* walk = findFiles(path, accept, recursive, params);
  if (walk == nullptr) return 0;
  int files = 0;
  while (walk->next() != nullptr) ++files;
  delete walk;
  return files;
}

int MfdSearchServices::testDoubleFileIterator(const char* path,
                                              AcceptFileFunction accept,
                                              int recursive,
                                              SearchParameters* params1,
                                              SearchParameters* params2) {
  // The combined iterator owns both walks, so the single delete below frees them as well.
  FilesIterator* walk = new FilesIterator(
      findFiles(path, accept, recursive, params1),
      findFiles(path, accept, recursive, params2));
  if (walk == nullptr) return 0;
  int files = 0;
  while (walk->next() != nullptr) ++files;
  delete walk;
  return files;
}
