// The library's temporary files and folders, and the outputs it writes
// under a temporary name before moving them into place.
//
// Every temporary of the library is named ".velqara-<pid>-XXXXXX" (the
// process's id and six characters of its own; a database's rollback journal
// adds "-journal"), so that a name tells whose it is. Its maker holds a lock
// on it (flock) until it is removed or moved into place. A call that makes
// a temporary first sweeps the folder it makes it in: every such entry of a
// process that is gone (no process of that id, as seen here) and that
// nobody holds is removed, the way a killed call left it. Entries of a live
// process, of another user, and names of any other form are never touched.
//
// TempDir: a private temporary directory for the length of one call.
// The constructor sweeps $TMPDIR (or /tmp) and makes a fresh directory
// (mode 0700, by mkdtemp) there; ok() is false when that fails. File(name)
// gives the path of a file inside it; files the caller creates there should
// be made with mode 0600 (CreateFile does so). The destructor removes the
// directory and everything under it (links removed, never followed),
// whatever path the call took.
//
// StagedOutput: a file written whole or not at all. It sweeps the final
// path's folder and makes a private temporary there (mode 0600); the caller
// writes path(), then Commit() gives the file its mode and renames it over
// the final path in one step, so that a process killed at any instant
// leaves the former file, or none, or the whole new one there, never a cut
// one. Commit flushes the file to its disk before the rename and the folder
// after it (foundation/durable_rename.h), so that once it answers true the
// new file is kept across a host's power loss as well. A Commit that fails
// before the rename removes the temporary and leaves the final path as it
// was; one whose rename happened but whose folder's flush then failed
// answers false with the new file under the final name, whole, where it
// stays (never removed: the former file is gone already). Without Commit
// (a failure, an early return) the temporary is removed. A final file that
// the process may not write is not replaced (no temporary is made). A
// final path that is a symbolic link to a regular
// file is replaced at the link's target (the link stays), as writing
// through it would; one that exists and is not a regular file (a device
// such as /dev/null, a FIFO) or a link to nothing is written in place:
// path() is the final path itself and Commit() only answers true.
//
// StagedBatch: many staged files moved into place together, so that the
// disk is waited for about twice per batch instead of twice per file. The
// caller writes each file whole through its StagedOutput and hands it to
// Add(); it then waits, its temporary and descriptor held, until Commit(),
// which Add() calls itself once `limit` files wait (so at most `limit`
// staged files, and their descriptors, are open at once). Commit gives
// each waiting file the mode a new file gets, sets all their data on the
// way to the disk, flushes each file (the first flush commits the file
// system's journal for them all, the others then find little to do),
// renames each over its final path in the order they were added, then
// flushes each folder once. When Commit answers true every file it moved
// is kept across a host's power loss; before it answers, a killed process
// leaves each final path with its former file or the whole new one, never
// a cut one (the temporaries are swept later as any others). The first
// file that cannot be flushed or moved ends the commit: it and every file
// after it are removed (their final paths untouched), so the files moved
// are the ones before it, as moving them one by one and stopping at the
// first failure would leave; `*failed` names its final path. A folder that
// cannot be flushed after its renames also answers false, naming the first
// file moved into it (moved, but not known to be kept; every file moved
// stays under its name). Files waiting
// when the batch is destroyed are removed, never moved. Files written in
// place (devices) are only taken as done.
//
// Not thread safe: one object, one thread (the exported calls hold one
// lock).
#ifndef VELQARA_REPLAY_TEMP_DIR_H_
#define VELQARA_REPLAY_TEMP_DIR_H_

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace velqara {

// The start of this process's temporary names: ".velqara-<pid>-".
std::string TemporaryPrefix();

// The files this process has moved over their final names (StagedOutput,
// StagedBatch), and those of them whose folder's flush then failed: a
// caller that reads a count before and after its work learns whether a
// file of its own reached its name (and so must never be removed) on the
// way. Any thread; a thread sees its own moves.
uint64_t FilesPlaced();
uint64_t FilesPlacedUnflushed();

// Removes from `folder` the library's temporaries whose process is gone and
// that nobody holds (see above); a folder that cannot be read is left
// alone.
void SweepStaleTemporaries(const std::string& folder);

}  // namespace velqara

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
  int lock_;  // the directory, held while it lives; -1 when none
};

namespace velqara {

class StagedOutput {
 public:
  // Stages `final_path`; with `sweep` false the folder is not swept (a
  // caller staging many files in one folder sweeps it once itself).
  explicit StagedOutput(const char* final_path, bool sweep = true);
  ~StagedOutput();

  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // False when the temporary cannot be made (a missing or read-only
  // folder, a null or empty path); nothing is left then.
  bool ok() const { return !path_.empty(); }
  // Whether the file is written in place (see above).
  bool in_place() const { return in_place_; }
  // Where to write: the temporary, or the final path written in place.
  const char* path() const { return path_.c_str(); }

  // Moves the staged file over the final path with the mode a new file
  // gets (0666 less the umask), or `mode` when it is not negative. False,
  // with the temporary removed, when it cannot be moved; false also when it
  // was moved but its folder's flush failed (the file stays under its name,
  // see above). A second Commit answers as the first.
  bool Commit(int mode = -1);
  // Removes the temporary (nothing for a file written in place).
  void Discard();

 private:
  std::string final_;  // where the file goes (a link's target)
  std::string path_;   // the temporary, or final_ in place; "" on failure
  int lock_;           // the temporary, held until it is moved or removed
  bool in_place_;
  bool done_;          // committed or discarded
  bool committed_;

  friend class StagedBatch;
};

class StagedBatch {
 public:
  // At most `limit` files wait (at least one).
  explicit StagedBatch(size_t limit);
  ~StagedBatch();  // removes the files still waiting

  StagedBatch(const StagedBatch&) = delete;
  StagedBatch& operator=(const StagedBatch&) = delete;

  // Takes a staged file written whole (ok(), its writer closed). When
  // `limit` files then wait, commits them and answers as Commit; true
  // otherwise.
  bool Add(std::unique_ptr<StagedOutput> file, std::string* failed);
  // Moves every waiting file into place (see above); true when none waits.
  bool Commit(std::string* failed);

  size_t waiting() const { return waiting_.size(); }

 private:
  const size_t limit_;
  std::vector<std::unique_ptr<StagedOutput>> waiting_;
};

}  // namespace velqara

#endif  // VELQARA_REPLAY_TEMP_DIR_H_
