// The notice a live printer sends after its Z report: a one-line JSON
// object carrying the new CRZ, written to the platform device "etp1".
//
// JsonSender owns nothing; ReductionZedJson keeps a reference to its
// sender, which must outlive it. Nothing here throws; a device that cannot
// be opened makes sendCommand() answer 0 and write nothing.
#ifndef VELQARA_DOCUMENTS_REDUCTION_Z_NOTICE_H_
#define VELQARA_DOCUMENTS_REDUCTION_Z_NOTICE_H_

class JsonCommand {
 public:
  virtual ~JsonCommand() = default;
  virtual int execute() = 0;
};

class JsonSender {
 public:
  virtual ~JsonSender() = default;
  // Writes at most `len` bytes of `buf` (up to its first zero byte) to
  // "etp1": the write's result, 0 when the device cannot be opened.
  // Virtual so that a device double can stand in for "etp1".
  virtual int sendCommand(char* buf, int len);
};

// A live Z report hands its notice to the Board's reduction_notice
// (platform/devices/board.h), or to a JsonSender of its own on "etp1".

class ReductionZedJson : public JsonCommand {
 public:
  explicit ReductionZedJson(JsonSender& sender) : jsonSender(sender) {}
  ~ReductionZedJson() override = default;

  int getCrz() const { return crz; }
  void setCrz(int value) { crz = value; }
  // Sends {"class":"corvella.model.ReductionZedModel","crz":"<crz>"}:
  // the sender's result.
  int execute() override;

 private:
  JsonSender& jsonSender;
  int crz = 0;
};

#endif  // VELQARA_DOCUMENTS_REDUCTION_Z_NOTICE_H_
