#include "replay/temp_dir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/flush_faults.h"
#include "gtest/gtest.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Files of their own, private, and gone with the directory, subdirectories
// and links included (a link is removed, never followed).
TEST(TempDirTest, NewFilesArePrivateAndRemovedWithEverythingUnderTheDirectory) {
  TempDir outside;
  ASSERT_TRUE(outside.ok());
  const std::string kept = outside.NewFile("kept.");
  ASSERT_FALSE(kept.empty());
  std::string dir, first, second;
  {
    TempDir temp;
    ASSERT_TRUE(temp.ok());
    dir = temp.path();
    first = temp.NewFile("mf.");
    second = temp.NewFile("mf.");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(0u, first.find(dir + "/mf."));
    struct stat st;
    ASSERT_EQ(0, stat(first.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_EQ(0, st.st_size);
    ASSERT_EQ(0, mkdir(temp.File("sub").c_str(), 0700));
    ASSERT_EQ(0, symlink(kept.c_str(), temp.File("sub/link").c_str()));
  }
  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(dir));
  EXPECT_TRUE(Exists(kept)) << "the link's target stays";
}

}  // namespace

namespace {

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    fclose(f);
  }
  return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777u : 0;
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status;
  waitpid(child, &status, 0);
  return child;
}

// A report staged beside its final name: the final name holds the old file
// until the commit, and then the whole new one with a new file's mode; the
// temporary is private and named after the process.
TEST(StagedOutputTest, TheFinalNameHoldsTheOldFileUntilTheNewOneIsWhole) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string final_path = dir.File("report.txt");
  WriteAll(final_path, "old report");
  const mode_t mask = umask(027);
  {
    velqara::StagedOutput staged(final_path.c_str());
    ASSERT_TRUE(staged.ok());
    EXPECT_FALSE(staged.in_place());
    const std::string temporary = staged.path();
    EXPECT_EQ(dir.File(velqara::TemporaryPrefix().c_str()),
              temporary.substr(0, temporary.size() - 6));
    EXPECT_EQ(0600u, ModeOf(temporary));
    WriteAll(temporary, "new report");
    EXPECT_EQ("old report", ReadAll(final_path));
    ASSERT_TRUE(staged.Commit());
    EXPECT_TRUE(staged.Commit()) << "a second commit answers as the first";
    EXPECT_FALSE(Exists(temporary));
  }
  umask(mask);
  EXPECT_EQ("new report", ReadAll(final_path));
  EXPECT_EQ(0640u, ModeOf(final_path));
  EXPECT_EQ(std::vector<std::string>{"report.txt"}, dir.Entries());
}

// Not committed (a failure, an early return): the temporary goes and the
// old file stays as it was; a report of a folder that is not there is not
// staged at all.
TEST(StagedOutputTest, WithoutCommitNothingChanges) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string final_path = dir.File("report.txt");
  WriteAll(final_path, "old report");
  {
    velqara::StagedOutput staged(final_path.c_str());
    ASSERT_TRUE(staged.ok());
    WriteAll(staged.path(), "half a rep");
  }
  EXPECT_EQ("old report", ReadAll(final_path));
  EXPECT_EQ(std::vector<std::string>{"report.txt"}, dir.Entries());
  velqara::StagedOutput nowhere(dir.File("missing/report.txt").c_str());
  EXPECT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.Commit());
  velqara::StagedOutput unnamed("");
  EXPECT_FALSE(unnamed.ok());
}

// A commit whose folder the disk fails to flush answers false but leaves
// the new file under its name (the former one is gone: never removed now);
// one whose file flush fails leaves the former file and no temporary; a
// folder that may not be opened (a drop box) counts as flushed. The
// process's counts of files placed tell a caller which it was.
TEST(StagedOutputTest, AFileMovedIntoPlaceStaysWhateverItsFolderFlushAnswers) {
  const struct {
    const char* fault;
    int open_folder, folder_flush, file_flush;
    bool committed;
    const char* left;
    int placed, unflushed;
  } cases[] = {
      {"folder not readable", EACCES, 0, 0, true, "new report", 1, 0},
      {"folder flush failed", 0, EIO, 0, false, "new report", 1, 1},
      {"file flush failed", 0, 0, EIO, false, "old report", 0, 0},
  };
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string final_path = dir.File("report.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    WriteAll(final_path, "old report");
    const uint64_t placed = velqara::FilesPlaced();
    const uint64_t unflushed = velqara::FilesPlacedUnflushed();
    {
      velqara::StagedOutput staged(final_path.c_str());
      ASSERT_TRUE(staged.ok());
      WriteAll(staged.path(), "new report");
      velqara_test::FlushFaults faults(c.open_folder, c.folder_flush,
                                       c.file_flush);
      EXPECT_EQ(c.committed, staged.Commit());
      EXPECT_EQ(c.committed, staged.Commit()) << "answers as the first";
    }
    EXPECT_EQ(c.left, ReadAll(final_path));
    EXPECT_EQ(std::vector<std::string>{"report.txt"}, dir.Entries());
    EXPECT_EQ(placed + c.placed, velqara::FilesPlaced());
    EXPECT_EQ(unflushed + c.unflushed, velqara::FilesPlacedUnflushed());
  }
}

// Through a symbolic link the link's target is replaced and the link stays;
// a device is written in place and never replaced.
TEST(StagedOutputTest, LinksAreWrittenThroughAndDevicesInPlace) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(0, mkdir(dir.File("real").c_str(), 0700));
  const std::string target = dir.File("real/report.txt");
  WriteAll(target, "old");
  const std::string link = dir.File("link.txt");
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  {
    velqara::StagedOutput staged(link.c_str());
    ASSERT_TRUE(staged.ok());
    EXPECT_EQ(0u, std::string(staged.path()).find(dir.File("real/.velqara-")));
    WriteAll(staged.path(), "new");
    ASSERT_TRUE(staged.Commit());
  }
  struct stat st;
  ASSERT_EQ(0, lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ("new", ReadAll(target));

  velqara::StagedOutput device("/dev/null");
  ASSERT_TRUE(device.ok());
  EXPECT_TRUE(device.in_place());
  EXPECT_STREQ("/dev/null", device.path());
  EXPECT_TRUE(device.Commit());
  ASSERT_EQ(0, stat("/dev/null", &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A new temporary sweeps its folder: the temporaries (files, their suffixed
// siblings, folders) of a process that has ended and that nobody holds go;
// those of a live process, one still held, and names of any other form
// stay.
TEST(StagedOutputTest, ANewTemporarySweepsWhatEndedProcessesLeft) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string ended = std::to_string(EndedProcess());
  const std::string alive = std::to_string(getppid());
  const std::string stale[] = {".velqara-" + ended + "-Ab3dE9",
                               ".velqara-" + ended + "-Ab3dE9-journal",
                               ".velqara-" + ended + "-Zz0099"};
  for (const std::string& name : stale) WriteAll(dir.File(name.c_str()), "x");
  const std::string stale_folder = ".velqara-" + ended + "-Qq1234";
  ASSERT_EQ(0, mkdir(dir.File(stale_folder.c_str()).c_str(), 0700));
  WriteAll(dir.File((stale_folder + "/mfd.AbCdEf").c_str()), "x");
  const std::string held = ".velqara-" + ended + "-Hh5555";
  const std::vector<std::string> kept = {
      ".velqara-" + alive + "-Ab3dE9", held, ".velqara-" + ended + "-ab",
      ".velqara-x" + ended + "-Ab3dE9", "velqara_Ab3dE9", "report.txt"};
  for (const std::string& name : kept) WriteAll(dir.File(name.c_str()), "x");
  const int holder = open(dir.File(held.c_str()).c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(0, flock(holder, LOCK_EX));

  {
    velqara::StagedOutput staged(dir.File("report.txt").c_str());
    ASSERT_TRUE(staged.ok());
    std::vector<std::string> expected = kept;
    expected.push_back(std::string(staged.path()).substr(dir.path().size() + 1));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, dir.Entries());
  }
  close(holder);
}

// The private folder of a call is named after its process and held while
// it lives; the next one made sweeps those whose process ended.
TEST(TempDirTest, PrivateFoldersAreNamedAfterTheirProcessAndSwept) {
  TempDir base;
  ASSERT_TRUE(base.ok());
  const char* old = getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", base.path().c_str(), 1);
  const std::string left = ".velqara-" + std::to_string(EndedProcess()) + "-Ab3dE9";
  ASSERT_EQ(0, mkdir(base.File(left.c_str()).c_str(), 0700));
  WriteAll(base.File((left + "/mf.AbCdEf").c_str()), "x");
  {
    TempDir call;
    ASSERT_TRUE(call.ok());
    EXPECT_EQ(base.File(velqara::TemporaryPrefix().c_str()),
              call.path().substr(0, call.path().size() - 6));
    const int probe = open(call.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(probe, 0);
    EXPECT_NE(0, flock(probe, LOCK_EX | LOCK_NB)) << "held while it lives";
    close(probe);
    EXPECT_EQ(1u, base.Entries().size()) << "the ended process's folder is gone";
  }
  EXPECT_TRUE(base.Entries().empty());
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// ---- StagedBatch -------------------------------------------------------------

// The descriptors this process has open.
size_t OpenDescriptors() {
  size_t count = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(fds)) count += entry->d_name[0] != '.';
    closedir(fds);
  }
  return count;
}

// The library's temporaries in a folder.
size_t Temporaries(const TempDir& dir) {
  size_t count = 0;
  for (const std::string& name : dir.Entries()) {
    count += name.compare(0, 9, ".velqara-") == 0;
  }
  return count;
}

// Stages `final_path` with `bytes` written whole.
std::unique_ptr<velqara::StagedOutput> Staged(const std::string& final_path,
                                              const std::string& bytes) {
  std::unique_ptr<velqara::StagedOutput> staged(
      new velqara::StagedOutput(final_path.c_str(), false));
  if (staged->ok()) WriteAll(staged->path(), bytes);
  return staged;
}

// Files wait unseen, each final name keeping its old file, until the batch
// fills and moves them all; no more than the limit wait at once (their
// descriptors with them); a file dropped by its writer among the good ones
// is only removed; the last, short batch moves when committed.
TEST(StagedBatchTest, FilesMoveABatchAtATimeAndNoMoreThanItsLimitWait) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const size_t kLimit = 4;
  const int kFiles = 11;  // two whole batches and a short one
  auto name = [&](int i) { return dir.File(("doc" + std::to_string(i)).c_str()); };
  for (int i = 0; i < kFiles; ++i) WriteAll(name(i), "old");
  const mode_t mask = umask(027);
  const size_t descriptors = OpenDescriptors();
  {
    velqara::StagedBatch batch(kLimit);
    std::string failed;
    std::vector<int> added;
    for (int i = 0; i < kFiles; ++i) {
      auto staged = Staged(name(i), "new " + std::to_string(i));
      ASSERT_TRUE(staged->ok());
      if (i == 5) continue;  // its writer failed: removed with `staged`
      ASSERT_TRUE(batch.Add(std::move(staged), &failed)) << failed;
      added.push_back(i);
      SCOPED_TRACE(i);
      EXPECT_EQ(added.size() % kLimit, batch.waiting());
      EXPECT_EQ(batch.waiting(), Temporaries(dir));
      EXPECT_LE(OpenDescriptors(), descriptors + kLimit);
      const size_t moved = added.size() - batch.waiting();
      for (int j = 0; j < kFiles; ++j) {
        const bool in = std::find(added.begin(), added.begin() + moved, j) !=
                        added.begin() + moved;
        EXPECT_EQ(in ? "new " + std::to_string(j) : "old", ReadAll(name(j)))
            << j;
      }
    }
    ASSERT_TRUE(batch.Commit(&failed)) << failed;
    EXPECT_EQ(0u, batch.waiting());
    EXPECT_TRUE(batch.Commit(&failed)) << "nothing waits";
  }
  umask(mask);
  EXPECT_EQ(descriptors, OpenDescriptors());
  EXPECT_EQ(0u, Temporaries(dir));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(i == 5 ? "old" : "new " + std::to_string(i), ReadAll(name(i))) << i;
    if (i != 5) {
      EXPECT_EQ(0640u, ModeOf(name(i))) << i;
    }
  }
}

// The first file that cannot be moved (its final name taken by a folder)
// ends the commit: the ones before it are moved, it and the ones after it
// are removed with their final names untouched, and the commit names it, as
// moving them one by one would stop there.
TEST(StagedBatchTest, AFileThatCannotBeMovedIsRemovedWithTheOnesAfterIt) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  auto name = [&](int i) { return dir.File(("doc" + std::to_string(i)).c_str()); };
  std::string failed;
  velqara::StagedBatch batch(10);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(batch.Add(Staged(name(i), "doc " + std::to_string(i)), &failed));
  }
  WriteAll(name(4), "old");
  // Taken after staging: the rename over a folder fails.
  ASSERT_EQ(0, mkdir(name(2).c_str(), 0700));
  WriteAll(name(2) + "/inside", "x");
  EXPECT_FALSE(batch.Commit(&failed));
  EXPECT_EQ(name(2), failed);
  EXPECT_EQ("doc 0", ReadAll(name(0)));
  EXPECT_EQ("doc 1", ReadAll(name(1)));
  EXPECT_EQ("x", ReadAll(name(2) + "/inside"));
  EXPECT_FALSE(Exists(name(3)));
  EXPECT_EQ("old", ReadAll(name(4)));
  EXPECT_EQ((std::vector<std::string>{"doc0", "doc1", "doc2", "doc4"}),
            dir.Entries());
  EXPECT_EQ(0u, batch.waiting());
  // A file that was never staged fails the same way.
  ASSERT_TRUE(batch.Add(Staged(name(5), "doc 5"), &failed));
  ASSERT_TRUE(batch.Add(Staged(dir.File("missing/doc"), ""), &failed));
  EXPECT_FALSE(batch.Commit(&failed));
  EXPECT_EQ(dir.File("missing/doc"), failed);
  EXPECT_EQ("doc 5", ReadAll(name(5)));
}

// A folder the disk fails to flush after the renames: the commit answers
// false naming the first file moved there, and every file moved stays
// under its name, counted as placed but not flushed; the files of another
// folder that flushes are counted as placed alone.
TEST(StagedBatchTest, FilesMovedStayWhenTheirFolderFlushFails) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  auto name = [&](int i) { return dir.File(("doc" + std::to_string(i)).c_str()); };
  for (int i = 0; i < 3; ++i) WriteAll(name(i), "old");
  const uint64_t placed = velqara::FilesPlaced();
  const uint64_t unflushed = velqara::FilesPlacedUnflushed();
  std::string failed;
  {
    velqara::StagedBatch batch(10);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(batch.Add(Staged(name(i), "doc " + std::to_string(i)), &failed));
    }
    velqara_test::FlushFaults faults(0, EIO, 0);
    EXPECT_FALSE(batch.Commit(&failed));
    EXPECT_EQ(name(0), failed);
    EXPECT_EQ(0u, batch.waiting());
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ("doc " + std::to_string(i), ReadAll(name(i)));
  EXPECT_EQ(0u, Temporaries(dir));
  EXPECT_EQ(placed + 3, velqara::FilesPlaced());
  EXPECT_EQ(unflushed + 3, velqara::FilesPlacedUnflushed());
  // A drop box: flushed as far as the host allows.
  {
    velqara::StagedBatch batch(10);
    ASSERT_TRUE(batch.Add(Staged(name(0), "again"), &failed));
    velqara_test::FlushFaults faults(EACCES, 0, 0);
    EXPECT_TRUE(batch.Commit(&failed)) << failed;
  }
  EXPECT_EQ("again", ReadAll(name(0)));
  EXPECT_EQ(placed + 4, velqara::FilesPlaced());
  EXPECT_EQ(unflushed + 3, velqara::FilesPlacedUnflushed());
}

// A batch destroyed with files waiting removes them; a process killed with
// files waiting leaves every final name as it was, and its temporaries are
// swept by the next file staged there.
TEST(StagedBatchTest, FilesNotCommittedNeverReachTheirNames) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string final_path = dir.File("doc");
  WriteAll(final_path, "old");
  {
    velqara::StagedBatch batch(10);
    std::string failed;
    ASSERT_TRUE(batch.Add(Staged(final_path, "new"), &failed));
    ASSERT_TRUE(batch.Add(Staged(dir.File("other"), "new"), &failed));
  }
  EXPECT_EQ(std::vector<std::string>{"doc"}, dir.Entries());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    velqara::StagedBatch batch(10);
    std::string failed;
    batch.Add(Staged(final_path, "new"), &failed);
    batch.Add(Staged(dir.File("other"), "new"), &failed);
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ("old", ReadAll(final_path));
  EXPECT_EQ(2u, Temporaries(dir)) << "left by the killed process";
  velqara::StagedOutput next(final_path.c_str());
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(1u, Temporaries(dir)) << "only the new one";
  EXPECT_FALSE(Exists(dir.File("other")));
}

}  // namespace
