// OutputFile: the file a report is written into, either whole or not at all.
//
//   velqara::OutputFile out;
//   if (!out.Create(name)) return 4;      // cannot be created
//   fprintf(out.get(), "...");            // any stdio writes on the FILE
//   if (!out.Close()) return 4;           // the file is gone then
//
// A write that fails leaves the FILE's error indicator set; Close() checks
// it, then the flush and the close. When any of them failed, Close()
// removes the file and answers false, so a caller never reports a cut file
// as written. Only the regular file that was opened is removed (a device,
// such as /dev/full, is only closed); through a symbolic link that is the
// link's target. Discard() closes and removes in the same way. The
// destructor of a file still open closes it and keeps what was written (a
// writer that stops for a reason of its own leaves its report as it
// stands).
//
// Files are opened by the Env's `open_output` (foundation/env.h; fopen by
// default). One object, one file, one thread.
#ifndef VELQARA_FOUNDATION_OUTPUT_FILE_H_
#define VELQARA_FOUNDATION_OUTPUT_FILE_H_

#include <stdio.h>
#include <sys/types.h>

#include <string>

namespace velqara {

class OutputFile {
 public:
  OutputFile() {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file or empties it ("wb"); false when it cannot be opened.
  // A file already open is closed first, as by the destructor.
  bool Create(const char* path) { return Open(path, "wb"); }
  // Opens the file for appending, creating it when absent ("ab").
  bool Append(const char* path) { return Open(path, "ab"); }

  // The open FILE, or null.
  FILE* get() const { return file_; }
  bool is_open() const { return file_ != nullptr; }

  // Flushes and closes: true when every write, the flush and the close
  // succeeded; otherwise the file is removed and the answer is false. False
  // too when nothing is open.
  bool Close();
  // Closes and removes the file; nothing when no file is open.
  void Discard();

 private:
  bool Open(const char* path, const char* mode);
  void Remove();

  FILE* file_ = nullptr;
  std::string path_;
  bool regular_ = false;  // the opened file is a regular file
  dev_t device_ = 0;      // and this is its identity
  ino_t inode_ = 0;
};

}  // namespace velqara

#endif  // VELQARA_FOUNDATION_OUTPUT_FILE_H_
