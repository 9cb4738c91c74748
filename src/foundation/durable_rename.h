// A file written beside its final name and moved into place so that it is
// kept across a host's power loss, not only across a killed process.
//
// RenameDurably(from, to, fd) flushes the file `from` to its disk (through
// `fd`, an open descriptor of it, or, when `fd` is negative, one it opens
// and closes itself), renames it over `to`, then flushes the folder that
// holds `to`. When it answers true, `to` is the whole new file for good:
// after a power loss the name holds it, never an empty or a former one.
// False when the flush, the rename or the folder's flush fails; `from` is
// the caller's to remove when the rename did not happen (it is gone when
// only the folder's flush failed: `to` is the new file then, not known to
// be kept, and the caller must leave it). `*moved`, when given, tells
// whether the rename happened. A file system that has no flush for a
// folder or a file (EINVAL) counts as flushed, and so does a folder the
// process may not open (EACCES, EPERM: it may write and enter it, not read
// it), which has no flush the host lets it ask for.
//
// Each call waits for the disk: it is for files replaced now and then (a
// report, a saved state), never for a path that is written per record. Any
// thread; the caller owns the descriptor, which stays open.
//
// Its steps, for a caller that moves many files and waits for the disk once
// for them all (replay/temp_dir.h: StagedBatch): StartFlush(fd) sets the
// file's data on its way to the disk without waiting (a hint; a failure
// shows in the flush that follows); FlushFile(fd) waits until the file, its
// data and the rest of its inode, is on its disk; FlushFolder(folder) until
// the folder's entries are. Each is false when the disk reports a failure
// (EINVAL, no such flush on the file system, counts as flushed);
// FlushFolder also when the folder cannot be opened for a reason other than
// its rights (EACCES, EPERM count as flushed, as above).
//
// The flushes and the folder's opening go through the Env in force
// (foundation/env.h: flush, open_folder).
#ifndef VELQARA_FOUNDATION_DURABLE_RENAME_H_
#define VELQARA_FOUNDATION_DURABLE_RENAME_H_

#include <string>

namespace velqara {

bool RenameDurably(const std::string& from, const std::string& to, int fd = -1,
                   bool* moved = nullptr);

void StartFlush(int fd);
bool FlushFile(int fd);
bool FlushFolder(const std::string& folder);

// The folder of a path ("." for a bare name, "/" for one in the root).
std::string FolderOf(const std::string& path);

}  // namespace velqara

#endif  // VELQARA_FOUNDATION_DURABLE_RENAME_H_
