// The reply texts of the firmware: the frame every text reply follows and
// the text builders that the tax-rate, version and manufacturer-status
// replies (and the data-capture reply) share.
//
// A reply text is a row of fields, each followed by '|', printed into a
// 4096-byte buffer; money is the value in hundredths, digits only, at least
// three digits. Every append is bounded: an entry that would not fit is
// left out whole, so a damaged model can never write past a buffer.
//
// Threads: the replies run on the executor thread or, for a status poll,
// on the interpreter thread, both under MainManagerLock; nothing here
// takes a lock of its own.
#ifndef VELQARA_FIRMWARE_REPLY_TEXTS_H_
#define VELQARA_FIRMWARE_REPLY_TEXTS_H_

#include "commands/command.h"
#include "foundation/financial.h"

class FiscalDataController;
class LocalTimeStamp;
class MFReducaoZ;

// The size of a reply text buffer.
constexpr unsigned kReplyTextSize = 4096;

// A reply text under construction in a buffer of its own (FirmwareServices'
// allocate_reply_text, else AllocatePrnBuffer), released when the object
// goes. ok() is false when the buffer could not be allocated; then every
// append fails.
class ReplyText {
 public:
  explicit ReplyText(unsigned size = kReplyTextSize);
  ~ReplyText();
  ReplyText(const ReplyText&) = delete;
  ReplyText& operator=(const ReplyText&) = delete;

  bool ok() const { return buffer_ != nullptr; }
  // Appends the formatted entry when it fits whole (with its terminator);
  // otherwise appends nothing and returns false.
  bool Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Lets `write(buffer, size)` print into the whole buffer, then takes the
  // text's length; nothing when the buffer is missing.
  template <class Write>
  void WriteWith(Write write) {
    if (!ok()) return;
    write(Data(), static_cast<int>(size_));
    TakeLength();
  }
  const char* text() const;
  int length() const { return length_; }
  // The buffer itself (null when not ok), for a reply that writes into it
  // directly and takes its length itself; length() then no longer tells.
  PRN_BUFFER* buffer() const { return buffer_; }

 private:
  char* Data();
  void TakeLength();

  PRN_BUFFER* buffer_;
  unsigned size_;
  int length_;
};

// Appends the formatted entry to the terminated text in `buf` (`size`
// bytes) when it fits whole with its terminator; otherwise leaves `buf` as
// it was and returns false.
bool AppendBounded(char* buf, int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// `value` in the money form (hundredths, digits only, at least three
// digits); `buf` holds 40 characters. Returns the text inside `buf`.
const char* MoneyText(const Financial& value, char* buf);

// A moment stored in the fiscal memory as "ddmmyyyy" "hhmmss" and its own
// summer flag ('V' or a blank); `buf` holds 16 characters. Returns `buf`.
const char* StoredMomentText(const LocalTimeStamp& stamp, char* buf);

// Form 2 of the reply step. A failed command answers its error alone (its
// own code, `spr`, last package) and 1. Otherwise a reply text is
// allocated (failure: ERR_UNKNOWN and 0, nothing built), `fill` prints the
// fields and the text goes out as the last package with `spr`; 1.
// A command without a fiscal data controller has no values to report: it
// answers ERR_UNKNOWN alone.
template <class Fill>
BOOL SendTextReply(Command* cmd, BYTE spr, Fill fill) {
  if (cmd->GetError() == ERR_NO_ERROR && cmd->GetFDController() == nullptr) {
    cmd->SetError(ERR_UNKNOWN);
  }
  if (cmd->GetError() != ERR_NO_ERROR) {
    cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, 0, nullptr, 1);
    return 1;
  }
  ReplyText text;
  if (!text.ok()) {
    cmd->SetError(ERR_UNKNOWN);
    return 0;
  }
  fill(text);
  cmd->FillReplyProtocolBuffer(cmd->GetCmdType(), spr, text.length(),
                               reinterpret_cast<BYTE*>(const_cast<char*>(text.text())), 1);
  return 1;
}

// Appends, for the tax base ICMS and then ISSQN and the letters F, I, N,
// "%s%d|%s|" with the code (F, I, N, FS, IS, NS), `i` and the net value of
// each programmed non-rate totalizer number `i` (1 to 3) of the accounting
// base `ind_fiscal`. `buffer_temp` holds a terminated text with room for
// six entries (at most 20 characters each).
void executa_imposto(FiscalDataController* FDController, char* buffer_temp, int i,
                     int ind_fiscal);

// Appends the tax summary of a stored Z reduction to `a_sBufferOut`: rate
// entries "%c|%02d.%02d|%s|" (T for ICMS, S for ISSQN) and non-rate entries
// named by their position (F1 F2 F3 I1 I2 I3 N1 N2 N3, with an S after the
// letter for ISSQN). 1 when complete; 0 at the first entry whose length
// would bring the added length to a_nMaxSize (that entry and the rest are
// left out).
int BaseImpostoResumoMF(MFReducaoZ* a_MFReducaoZ, char* a_sBufferOut, int a_nMaxSize);

// Writes the manufacturer status text into `buf` (`size` bytes): the mode
// manager's flag text (FirmwareServices' mode_flag_text, else GetMsgFlag)
// and the hardware failure text, or "No Flags\n" when
// neither gives one, then "|".
void FillStatusFabricante(char* buf, int size);

#endif  // VELQARA_FIRMWARE_REPLY_TEXTS_H_
