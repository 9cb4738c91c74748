// TempDir: a private temporary directory for the length of one call.
//
// The constructor makes a fresh directory (mode 0700, by mkdtemp) under
// $TMPDIR or /tmp; ok() is false when that fails. File(name) gives the path
// of a file inside it; files the caller creates there should be made with
// mode 0600 (CreateFile does so). The destructor removes the directory and
// everything under it (links removed, never followed), whatever path the
// call took.
#ifndef VELQARA_REPLAY_TEMP_DIR_H_
#define VELQARA_REPLAY_TEMP_DIR_H_

#include <stdio.h>

#include <string>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();

  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string File(const char* name) const { return path_ + "/" + name; }

  // Creates (or empties) the named file with mode 0600 and opens it for
  // binary writing; null on failure.
  FILE* CreateFile(const char* name) const;

  // Creates a new empty file with mode 0600 and a name of its own,
  // `stem` and six random characters (mkstemp); its path, "" on failure.
  std::string NewFile(const char* stem) const;

  // The names of the directory's entries, sorted ("." and ".." left out).
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

#endif  // VELQARA_REPLAY_TEMP_DIR_H_
