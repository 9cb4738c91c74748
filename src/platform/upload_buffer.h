// The firmware's upload services, as the library holds them: the buffer
// that assembles a logo received in numbered packets, and the basic-software
// uploader.
//
// UploadBuffer holds the assembled bytes of a logo upload (the width and
// the height as decimal text, each followed by one blank, then the pixel
// bits); nothing on the library's road fills it, so there it stays empty.
// Uploader carries the flags that ask for the upload notices and the
// uploader's reply text; on the library's road no upload runs, so every
// flag stays 0 and reboot() does nothing. Both are process-wide objects
// that live as long as the process; neither is synchronised.
#ifndef VELQARA_PLATFORM_UPLOAD_BUFFER_H_
#define VELQARA_PLATFORM_UPLOAD_BUFFER_H_

class UploadBuffer {
 public:
  static constexpr int kCapacity = 41472 + 32;

  // The process-wide buffer; never null.
  static UploadBuffer* getInstance();

  const unsigned char* GetBufferData() const { return data_; }
  int GetBufferSize() const { return size_; }
  // Empties the buffer.
  void Clear() { size_ = 0; }
  // Appends `size` bytes: 1, or 0 (nothing appended) when they do not fit.
  int Append(const unsigned char* bytes, int size);

 private:
  unsigned char data_[kCapacity] = {};
  int size_ = 0;
};

class Uploader {
 public:
  // The process-wide uploader; never null here.
  static Uploader* getInstance();

  // Answers the start-notice request and clears it.
  int getFlagPrintUploadStart();
  int getFlagPrintUploadEnd() const { return flag_end_; }
  // The reply text ("FAIL", "OKOK", "INCO" or "CRYP" first); never null.
  const char* getReturnCommand() const { return reply_; }
  // Restarts the printer after `msec` milliseconds: nothing here.
  void reboot(int msec);

  // What the firmware's upload steps set.
  void SetFlagPrintUploadStart(int flag) { flag_start_ = flag; }
  void SetFlagPrintUploadEnd(int flag) { flag_end_ = flag; }
  // Copies at most 15 bytes of `reply` (null: empty).
  void SetReturnCommand(const char* reply);

 private:
  int flag_start_ = 0;
  int flag_end_ = 0;
  char reply_[16] = {};
};

#endif  // VELQARA_PLATFORM_UPLOAD_BUFFER_H_
