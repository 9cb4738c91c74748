// What the download streams' reply steps share (download_streams.cc: SB,
// MF and TDM; download_journal.cc: MFD and the TDM's journal part; the
// physical dump and the CF-e XML reading the end after a power failure).
//
// Each FillReply call fills exactly one package of at most 4096 bytes in a
// buffer of its own, released before the call returns. Everything a stream
// keeps from one package to the next lives in the command's own fields,
// which the executor copies byte for byte into the reply slot; the file
// walk, exporter and snapshot are held by pointer and shared by the copies.
// The calls of one stream never overlap: they run under MainManagerLock.
#ifndef VELQARA_FIRMWARE_DOWNLOAD_STREAMS_H_
#define VELQARA_FIRMWARE_DOWNLOAD_STREAMS_H_

#include <stdint.h>

#include "commands/fiscal_commands.h"
#include "platform/devices/prn_buffer.h"

namespace download_streams {

constexpr int kPackageSize = 4096;

// One package's buffer, zeroed; ok() is false when it could not be had.
class PackageBuffer {
 public:
  PackageBuffer();
  ~PackageBuffer();
  PackageBuffer(const PackageBuffer&) = delete;
  PackageBuffer& operator=(const PackageBuffer&) = delete;
  bool ok() const { return buffer_ != nullptr; }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(buffer_->m_Data); }

 private:
  PRN_BUFFER* buffer_;
};

// After a power failure (the command marked CMD_REPLY_ON_POWERFAIL at the
// power-on, its error none): a stream whose last package sent was not its
// last takes `cut_error`, its own code for a stream that cannot go on, so
// that the package that ends it does not pass the bytes sent so far off as
// the whole answer. Any other command is left as it is. The readings that
// stream as these do (the physical fiscal-memory dump, the CF-e XML
// reading) take it too.
void TakeCutError(Command* cmd, EErrorType cut_error);

// The stream ends before any byte of this package: after a power failure,
// with an error already held, or when the host interrupted the readings
// (command 25; the command then holds ERR_COMANDO_CANCELADO_USUARIO). An
// empty package marked last goes out carrying the command's error; true.
// A stream that a power failure cut before its last package carries
// `cut_error`, the stream's own code for a stream that cannot go on: an
// error-free end would pass the bytes sent so far off as the whole file.
bool EndsBeforePackage(Command* cmd, BYTE spr, EErrorType cut_error);

// Ends the stream with `error`: an empty package marked last; 1.
BOOL EndWithError(Command* cmd, BYTE spr, EErrorType error);

// Sends `length` bytes of `package`, adding them to `md5` first; not last.
void SendHashed(Command* cmd, BYTE spr, uint8_t* package, int length, MD5_CTX* md5);

// The outcome of one journal package.
enum JournalPackage {
  kJournalBytes,    // *length bytes; the download's m_bApendSignature is
                    // set when the last file ended in them
  kJournalNoFiles,  // the selection holds no file; nothing placed
  kJournalFailed,   // a named file could not be opened or read;
                    // ERR_MBD_READ_ERROR is set and the file closed
};

// Fills `package` (kPackageSize bytes) with the next bytes of the journal
// part of a download (CmdDownloadMFD or CmdDownloadTDM): each file's
// header and stored bytes in the order of the walk, a header cut at the
// end of a package going on at the start of the next one. Nothing is
// hashed here.
template <class Download>
JournalPackage FillJournalPackage(Download* cmd, uint8_t* package, int* length);

// Closes the file being sent and deletes the walk.
template <class Download>
void ReleaseJournalWalk(Download* cmd);

}  // namespace download_streams

#endif  // VELQARA_FIRMWARE_DOWNLOAD_STREAMS_H_
