#include "sample/sample_generator.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cfe/cfe_controller.h"
#include "commands/command.h"
#include "commands/command_codes.h"
#include "commands/command_data.h"
#include "commands/dispatch.h"
#include "commands/fiscal_commands_control.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/programmed_printer.h"
#include "foundation/clock.h"
#include "foundation/hex.h"
#include "foundation/md5.h"
#include "journal/journal_payload_format.h"
#include "journal/journal_record.h"
#include "platform/devices/mffs.h"
#include "platform/host/host_board.h"
#include "platform/host/host_env.h"
#include "platform/host/memory_file_system.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/mf_image_builder.h"
#include "platform/services/firmware_services.h"  // OwnModel
#include "platform/services/signature.h"
#include "replay/journal_fixture.h"
#include "replay/mfd_file_retrieve_command.h"
#include "storage/component_logger.h"
#include "storage/journal_builder.h"
#include "storage/mf_extractor.h"
#include "storage/mf_manager.h"

namespace velqara_sample {

namespace {

using velqara_test::Bytes;

// The printer the sample comes from.
using velqara::test::kMeioCartaoCredito;
using velqara::test::kMeioCartaoDebito;
using velqara::test::kMeioDinheiro;
const char* const kModelo = velqara::test::kPrinterModelo;
const char* const kTipo = velqara::test::kPrinterTipo;
const char* const kSerial = velqara::test::kPrinterSerial;
const char* const kVersaoSB = velqara::test::kPrinterVersaoSB;
const char* const kCnpj = velqara::test::kPrinterCnpj;
const char* const kIe = velqara::test::kPrinterIe;
const char* const kIm = velqara::test::kPrinterIm;

// Journal size of a record's length field.
const size_t kMaxRecordPayload = 0xFFFF;

// The sample's first business day: Monday 2 March 2026; the printer is
// set up that morning at 07:00.
const int kFirstDay = 2, kFirstMonth = 3, kFirstYear = 2026;
const int kSetUpHour = 7;

// The sample's own clock: every date the library takes from "now" while a
// sample is made (the fiscal memory's registers, the download footers) is
// the sample printer's time, never the wall clock's. g_clock points at the
// printer's time (RtcAbsoluteTime seconds, a local date and time).
const uint32_t* g_clock = nullptr;

int64_t SampleClockNow() {
  if (g_clock == nullptr) return static_cast<int64_t>(time(nullptr));
  RtcAbsoluteTime at;
  at = *g_clock;
  RtcCalendar calendar;
  calendar = at;
  struct tm local = {};
  local.tm_mday = calendar.day;
  local.tm_mon = calendar.month - 1;
  local.tm_year = calendar.year - 1900;
  local.tm_hour = calendar.hour;
  local.tm_min = calendar.minute;
  local.tm_sec = calendar.second;
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

// Installs the sample's clock for its lifetime, reading the time at `now`,
// then restores the source it replaced.
class ScopedSampleClock {
 public:
  explicit ScopedSampleClock(const uint32_t* now) {
    g_clock = now;
    previous_ = velqara::ChangeEnv(&velqara::Env::now, SampleClockNow);
  }
  void Follow(const uint32_t* now) { g_clock = now; }
  ~ScopedSampleClock() {
    velqara::ChangeEnv(&velqara::Env::now, previous_);
    g_clock = nullptr;
  }
  ScopedSampleClock(const ScopedSampleClock&) = delete;
  ScopedSampleClock& operator=(const ScopedSampleClock&) = delete;

 private:
  decltype(velqara::Env::now) previous_;
};

// The moment the sample's printer is set up.
uint32_t SetUpTime() {
  RtcAbsoluteTime at;
  at.Set(kFirstDay, kFirstMonth, kFirstYear, kSetUpHour, 0, 0);
  return at.Seconds();
}

// Reproducible choices (xorshift32).
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed == 0 ? 0x9E3779B9u : seed) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // 0 to n - 1.
  int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  // True about one time in n.
  bool OneIn(int n) { return Below(n) == 0; }

 private:
  uint32_t state_;
};

// The sale items the sample's shop sells.
struct Product {
  const char* code;
  const char* description;
  const char* tax_kind;  // "T", "S", "F", "I", "N"
  int tax_index;
  const char* unit;
  int quantity_decimals;  // the quantity is in units of 10^-decimals
  uint32_t unit_value;    // cents
};

const Product kProducts[] = {
    {"7891000100103", "LEITE INTEGRAL 1L", "T", 1, "UN", 0, 459},
    {"7891910000197", "ACUCAR REFINADO 1KG", "T", 1, "UN", 0, 429},
    {"7896004000022", "ARROZ TIPO 1 5KG", "T", 2, "UN", 0, 2390},
    {"7896102500011", "FEIJAO CARIOCA 1KG", "T", 2, "UN", 0, 849},
    {"2000001", "QUEIJO MUSSARELA", "T", 1, "KG", 3, 4990},
    {"2000002", "PRESUNTO COZIDO", "T", 1, "KG", 3, 3690},
    {"7894900011517", "REFRIGERANTE COLA 2L", "F", 1, "UN", 0, 899},
    {"7891149100408", "CERVEJA LATA 350ML", "F", 1, "UN", 0, 389},
    {"2000010", "BANANA PRATA", "I", 1, "KG", 3, 599},
    {"2000011", "TOMATE", "I", 1, "KG", 3, 799},
    {"7891024134702", "SABAO EM PO 1KG", "T", 1, "UN", 0, 1299},
    {"7896007941049", "CAFE TORRADO 500G", "T", 2, "UN", 0, 1790},
    {"7891035800017", "JORNAL DO DIA", "N", 1, "UN", 0, 350},
    {"3000001", "SERVICO DE ENTREGA", "S", 4, "UN", 0, 1000},
};
const int kProductCount = static_cast<int>(sizeof(kProducts) / sizeof(kProducts[0]));

const char* const kConsumers[][3] = {
    {"12345678909", "MARIA DA SILVA", "RUA DAS FLORES 10"},
    {"98765432100", "JOSE SOUZA", "AV BRASIL 2000 AP 31"},
    {"", "", ""},
};

// The payment means the sample's programming command adds on its first
// day (1 to 3 are programmed at set-up).
const int kMeioVale = 4;

std::string Zero(int value, int width) {
  std::string text = std::to_string(value);
  while (static_cast<int>(text.size()) < width) text.insert(0, "0");
  return text;
}

// Writes a whole file; appends to a running MD5 when given.
class OutputFile {
 public:
  OutputFile() : file_(nullptr), md5_(nullptr), written_(0) {}
  ~OutputFile() { Close(); }

  bool Open(const std::string& path) {
    file_ = fopen(path.c_str(), "wb+");
    return file_ != nullptr;
  }
  void HashInto(MD5_CTX* md5) { md5_ = md5; }
  bool Write(const void* data, size_t size) {
    if (size == 0) return file_ != nullptr;
    if (file_ == nullptr || fwrite(data, 1, size, file_) != size) return false;
    if (md5_ != nullptr) {
      MD5Update(md5_, static_cast<const unsigned char*>(data), static_cast<unsigned>(size));
    }
    written_ += size;
    return true;
  }
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  bool Write(const Bytes& bytes) { return Write(bytes.data(), bytes.size()); }
  bool WriteAt(int64_t offset, const void* data, size_t size) {
    if (file_ == nullptr || fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    bool ok = fwrite(data, 1, size, file_) == size;
    return fseeko(file_, 0, SEEK_END) == 0 && ok;
  }
  int64_t written() const { return written_; }
  FILE* file() const { return file_; }
  bool Close() {
    if (file_ == nullptr) return true;
    bool ok = fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  FILE* file_;
  MD5_CTX* md5_;
  int64_t written_;
};

// The journal of a model-II printer written as it goes: sub-files of plain
// (unframed) bytes whose size field is filled in when the sub-file closes.
class JournalWriter {
 public:
  bool Open(const std::string& path) { return out_.Open(path); }

  bool OpenSubFile(uint32_t open_time, uint32_t crz, uint32_t coo, uint32_t ccf) {
    if (!CloseSubFile()) return false;
    sub_file_start_ = out_.written();
    uint8_t head[5] = {0, 0, 0, 0, REZ_FILE};
    FileHeader header;
    header.Add(hDATE, open_time);
    header.Add(hCRZ, crz);
    header.Add(hCOO, coo);
    header.Add(hCCF, ccf);
    open_ = true;
    return out_.Write(head, sizeof head) && out_.Write(velqara_test::HeaderBytes(header));
  }

  bool Record(uint8_t type, const Bytes& payload) {
    if (!open_ || payload.size() > kMaxRecordPayload) return false;
    uint8_t head[velqara::kRecordHeadSize];
    head[0] = type;
    velqara::WriteBigEndian16(static_cast<uint16_t>(payload.size()), head + 1);
    return out_.Write(head, sizeof head) && out_.Write(payload);
  }

  // Fills in the open sub-file's size: its content and type byte.
  bool CloseSubFile() {
    if (!open_) return true;
    open_ = false;
    uint8_t size[4];
    velqara::WriteBigEndian32(static_cast<uint32_t>(out_.written() - sub_file_start_ - 4), size);
    return out_.WriteAt(sub_file_start_, size, sizeof size);
  }

  // Closes the last sub-file; the journal then ends (the end block and the
  // footer are the caller's).
  bool Finish() { return CloseSubFile(); }
  OutputFile* out() { return &out_; }

 private:
  OutputFile out_;
  int64_t sub_file_start_ = 0;
  bool open_ = false;
};

// The footer identity of the sample's printer.
void SampleIdentity(SignatureFooterIdentity* out) {
  snprintf(out->Modelo, sizeof out->Modelo, "%s", kModelo);
  snprintf(out->Tipo, sizeof out->Tipo, "%s", kTipo);
  snprintf(out->Fab, sizeof out->Fab, "%s", kSerial);
  snprintf(out->VersaoSB, sizeof out->VersaoSB, "%s", kVersaoSB);
  snprintf(out->CNPJ, sizeof out->CNPJ, "%s", kCnpj);
  snprintf(out->IE, sizeof out->IE, "%s", kIe);
  snprintf(out->IM, sizeof out->IM, "%s", kIm);
}

// The information footer of a download of kind tipo, signed over md5.
bool SignedFooter(const char* tipo, MD5_CTX* md5, std::string* footer) {
  unsigned char digest[16];
  MD5Final(digest, md5);
  std::vector<char> xml(4096, '\0');
  velqara::ChangeBoard(&velqara::Board::footer_identity, SampleIdentity);
  int signed_ok = CSignature::FileXML(tipo, digest, xml.data());
  velqara::ChangeBoard(&velqara::Board::footer_identity, nullptr);
  *footer = xml.data();
  return signed_ok == 1;
}

// The host's text of the chip's file key.
std::string FileKeyText() {
  RSA_KEY key;
  if (CSignature::Export_File_Key(&key) != 1) return "";
  char modulus[2 * 128 + 1], exponent[2 * 4 + 1];
  bin2hex(key.Modulo, 128, modulus, sizeof modulus);
  bin2hex(key.Expoente, 4, exponent, sizeof exponent);
  return std::string(modulus) + "|" + exponent;
}

// The snapshot text of a model.
std::string SnapshotOf(const FiscalDataModel& model) {
  ComponentLogger record;
  model.Save(&record);
  const PRN_BUFFER* buffer = record.GetComponentBuffer();
  std::string text = buffer == nullptr ? std::string()
                                       : std::string(buffer->m_Data, buffer->m_Length);
  record.Free();
  return text;
}

// The printer: its fiscal state, its fiscal memory and its journal.
class SamplePrinter {
 public:
  SamplePrinter(const SampleOptions& options, std::string* error)
      : options_(options),
        error_(error),
        random_(options.seed),
        model_(new FiscalDataModel),
        use_memory_(&memory_),
        command_(nullptr),
        now_(SetUpTime()) {}
  ~SamplePrinter() {
    if (command_ != nullptr) ::operator delete(static_cast<void*>(command_));
    m_MFManager.MFFree();
  }

  // Writes the files into `directory` (an existing folder); on failure some
  // may be there, cut.
  bool Write(const std::string& directory, SampleFiles* out);
  // The printer's time, which the sample's clock reads.
  const uint32_t* now() const { return &now_; }

 private:
  bool Fail(const std::string& message) {
    if (error_ != nullptr && error_->empty()) *error_ = message;
    return false;
  }

  bool SetUp();
  bool Day(int day);
  // On the first day of a month after the printer's first: the reading of
  // the fiscal memory of the month gone by, which the printer prints by
  // itself once the new month's movement is open, and its storing of the
  // new month.
  bool MonthlyReading();
  bool Receipt();
  // A credit/debit voucher for the payment of the given sequence and means.
  bool Voucher(int payment_sequence, int means, const char* const* consumer);
  bool ManagementReport();

  // Checks a command payload (version and frame), passes it through the
  // printer's pre-execution rules and runs it on the printer's state as
  // the replay will run it.
  bool Execute(const Bytes& payload);
  // How the printer signs the document a command ends: not at all; at the
  // command's start with no value (readings, non-fiscal documents); at the
  // receipt's opening with its total (closing); at the command's start with
  // the receipt's total (cancellation); at the voucher's or report's start.
  enum Signing { kUnsigned, kSignedPlain, kSignedReceipt, kSignedCancellation, kSignedVoucher };
  // Executes a command and journals it as a command record (of type
  // `record_type` when unsigned), with the document's signature when it
  // ends a signed document.
  bool Run(int code, const std::string& parameters, uint8_t version = 1,
           Signing signing = kUnsigned, uint8_t record_type = BOTH_TIMES_CMD);
  // Executes a sale item and journals it as a compact item record.
  bool SellItem(const Product& product, uint32_t quantity);
  // The firmware's internal record of the CF-e signature of the receipt
  // just closed (kind 0) or cancelled (kind 1), signed with the chip.
  bool CfeSignature(int kind);

  // A moment of the current day.
  uint32_t Tick(int seconds) {
    now_ += static_cast<uint32_t>(seconds);
    return now_;
  }

  bool WriteMf(const std::string& path, std::string* chunks);
  bool WriteTdm(const std::string& path, const std::string& mf_chunks,
                const std::string& journal_path, int64_t journal_size);

  const SampleOptions options_;
  std::string* error_;
  Random random_;
  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fd_;
  velqara::MemoryFileSystem memory_;
  velqara::ScopedMemoryFileSystem use_memory_;
  velqara::SoftwareCryptoChip chip_;
  Command* command_;
  CFeController cfe_;  // its layout trees are built once
  JournalWriter journal_;
  uint32_t now_;
  int receipt_gap_ = 10;  // seconds, on average, between two receipts
  int month_ = kFirstYear * 100 + kFirstMonth;  // the printer's month, yyyymm
  int64_t commands_ = 0;
};

bool SamplePrinter::SetUp() {
  if (!use_memory_.installed() || m_MFManager.MFLoadFromFile("sample") != 0) {
    return Fail("cannot mount the fiscal-memory volume");
  }
  void* buffer = ::operator new(MaxCmdSize(), std::nothrow);
  if (buffer == nullptr) return Fail("out of memory");
  command_ = CmdUnknown().CopyInto(buffer);

  model_->Init(1);
  fd_.Init(model_.get());
  if (!velqara::test::ProgramPrinter(&fd_, kFirstDay, kFirstMonth, kFirstYear)) {
    return Fail("cannot store the printer's set-up in its fiscal memory");
  }
  return true;
}

bool SamplePrinter::Execute(const Bytes& payload) {
  // The frame as the journal reader decodes it: version, control bytes,
  // parameters and, when present, the checksum.
  if (payload.size() < 7 || payload.size() > 7 + CommandDataFisco::kMaxParameterBytes + 1) {
    return Fail("command frame of a wrong size");
  }
  CommandDataFisco frame;
  memcpy(frame.m_CtrlBuffer, payload.data() + 1, 6);
  frame.SetCommandLength(frame.m_CtrlBuffer);
  size_t length = frame.m_CmdLength;
  if (payload.size() < 7 + length) return Fail("command frame cut short");
  memcpy(frame.m_CmdBuffer, payload.data() + 7, length);
  frame.m_Cmd = frame.DecodeCommandCode();
  if (payload.size() > 7 + length) {
    frame.m_Checksum = payload[7 + length];
  } else {
    frame.RecalculateChecksum();
  }
  frame.Validate();

  command_->SetCmdVersion(payload[0]);
  Dispatch(&frame, command_);
  if (!command_->IsValid()) {
    return Fail("command " + std::to_string(frame.m_Cmd) + " refused its parameters (error " +
                std::to_string(command_->GetError()) + ")");
  }
  RtcAbsoluteTime at;
  at = now_;
  command_->SetInstanceType(IT_DLL);
  command_->SetExecStart(at);
  command_->SetExecEnd(at);
  command_->SetFDController(&fd_);
  // The printer's rules before the effect: a command the printer would
  // refuse never reaches the journal. The sample's model is its own, as
  // the replay's is: no firmware thread runs beside it.
  OwnModel own;
  if (!command_->FiscalCheck()) {
    command_->Destroy();
    return Fail("command " + std::to_string(frame.m_Cmd) + " refused by the printer (error " +
                std::to_string(command_->GetError()) + ", detail " +
                std::to_string(command_->GetErrorDetailed()) + ")");
  }
  BOOL done = command_->Fiscal();
  command_->Destroy();
  if (!done) {
    return Fail("command " + std::to_string(frame.m_Cmd) + " failed on the sample's state");
  }
  ++commands_;
  if (options_.onCommand) {
    options_.onCommand(SampleCommand{
        now_, frame.m_Cmd, std::string(reinterpret_cast<const char*>(frame.m_CmdBuffer), length),
        static_cast<uint32_t>(fd_.Contador_Get(COUNTER_COO))});
  }
  return true;
}

bool SamplePrinter::Run(int code, const std::string& parameters, uint8_t version,
                        Signing signing, uint8_t record_type) {
  Bytes payload =
      velqara_test::CommandPayload(velqara_test::CommandFrame(code, parameters), version);
  if (!Execute(payload)) return false;
  if (signing == kUnsigned) {
    Bytes record = velqara_test::EventPayload(
        record_type, velqara_test::JournalEvent{now_, now_, 0, {}, payload});
    return journal_.Record(record_type, record) || Fail("cannot write the journal");
  }
  // Signed after the command's effect, as the printer does.
  RtcAbsoluteTime at;
  at = now_;
  Financial value;
  if (signing == kSignedReceipt) {
    at = fd_.Cupom_GetDataAberturaCupomFiscal();
    value = fd_.Cupom_GetTotal();
  } else if (signing == kSignedCancellation) {
    value = fd_.Cupom_GetTotal();
  } else if (signing == kSignedVoucher) {
    at = fd_.Cupom_GetExecStartCCD();
  }
  char signature[32] = {};
  if (fd_.AssinaturaDigital_Get(signature, at, value) != 1) {
    return Fail("cannot sign a document");
  }
  Bytes record = velqara_test::EventPayload(
      EVENT_WITH_SIGNATURE,
      velqara_test::JournalEvent{now_, now_, 0, Bytes(signature, signature + sizeof signature),
                                 payload});
  return journal_.Record(EVENT_WITH_SIGNATURE, record) || Fail("cannot write the journal");
}

bool SamplePrinter::SellItem(const Product& product, uint32_t quantity) {
  velqara_test::CompactItem item;
  item.code = product.code;
  item.description = product.description;
  item.unit = product.unit;
  item.quantity = quantity;
  item.unit_value = product.unit_value;
  item.tax_kind = product.tax_kind;
  item.tax_index = product.tax_index;
  item.quantity_decimals = product.quantity_decimals;
  item.value_decimals = 2;
  item.calculation = 'A';
  Bytes compact = velqara_test::CompactItemPayload(item);
  // The printer journals the compact record; the replay runs the sale item
  // it rebuilds from it.
  Bytes rebuilt(velqara::kItemRebuildBufferSize);
  int size = MfdFileFiscoRetrieveCommand::ReconstructVendeItemBuffer2(
      compact.data(), static_cast<uint32_t>(compact.size()), rebuilt.data(),
      static_cast<uint32_t>(rebuilt.size()));
  if (size <= 0) return Fail("cannot encode a sale item");
  rebuilt.resize(static_cast<size_t>(size));
  int items_before = fd_.Cupom_GetQuantidadeDeItens();
  if (!Execute(rebuilt)) return false;
  if (fd_.Cupom_GetQuantidadeDeItens() != items_before + 1) {
    return Fail("the receipt refused an item");
  }
  return journal_.Record(LOG_ITEM_COMPACTED_2, compact) || Fail("cannot write the journal");
}

bool SamplePrinter::CfeSignature(int kind) {
  CFeController& cfe = cfe_;
  cfe.Init(1);
  unsigned char signature[128] = {};
  int signed_ok = kind == 0
                      ? cfe.GetSignatureCFeNormal(&fd_, signature, sizeof signature)
                      : cfe.GetSignatureCFeCancelamento(&fd_, signature, sizeof signature);
  if (signed_ok != 1) return Fail("cannot sign a CF-e document");
  std::string parameters = std::to_string(kind) + "|" +
                           std::to_string(cfe.GetVersaoLayoutXML()) + "|" +
                           std::to_string(fd_.Contador_Get(COUNTER_COO)) + "|";
  parameters.append(reinterpret_cast<const char*>(signature), sizeof signature);
  return Run(CMD_GRAVA_ASSINATURA_CFE_INTERNO, parameters);
}

int64_t Cents(const Financial& value) {
  BigInt cents = value.nr / BigInt(100);
  return static_cast<int64_t>(static_cast<int32_t>(cents.number[0]));
}

bool SamplePrinter::Voucher(int payment_sequence, int means, const char* const* consumer) {
  Tick(20);
  std::string open = std::to_string(payment_sequence) + "|" + std::to_string(means) + "|1|1|" +
                     consumer[0] + "|" + consumer[1] + "|" + consumer[2] + "|";
  if (!Run(CMD_ABRE_CCD, open)) return false;
  Tick(5);
  if (!Run(CMD_IMPRIME_CCD_GERENCIAL,
           "TRANSACAO APROVADA\nAUT: " + Zero(static_cast<int>(random_.Next() % 1000000), 6) +
               "  NSU: " + Zero(static_cast<int>(random_.Next() % 1000000), 6) +
               "\nVIA DO CLIENTE\n|")) {
    return false;
  }
  Tick(5);
  return Run(CMD_FECHA_CCD_GERENCIAL, "0|", 1, kSignedVoucher);
}

bool SamplePrinter::ManagementReport() {
  Tick(60);
  if (!Run(CMD_ABRE_GERENCIAL, "2|")) return false;
  for (int line = 0; line < 3; ++line) {
    Tick(3);
    if (!Run(CMD_IMPRIME_CCD_GERENCIAL, "CONFERENCIA DE CAIXA - PARCIAL " +
                                            std::to_string(line + 1) +
                                            "\nOPERADOR: 003 TURNO: MANHA\n|")) {
      return false;
    }
  }
  Tick(5);
  return Run(CMD_FECHA_CCD_GERENCIAL, "0|", 1, kSignedVoucher);
}

bool SamplePrinter::Receipt() {
  const char* const* consumer = kConsumers[random_.Below(3)];
  Tick(receipt_gap_ / 2 + random_.Below(receipt_gap_ / 2 + 1));
  if (!Run(CMD_ABRE_CUPOM, std::string(consumer[0]) + "|" + consumer[1] + "|" + consumer[2] +
                               "|")) {
    return false;
  }
  int items = options_.itemsPerReceipt;
  int discounted = 0;  // an item that has a discount or surcharge
  for (int i = 1; i <= items; ++i) {
    Tick(1 + random_.Below(5));
    const Product& product = kProducts[random_.Below(kProductCount)];
    uint32_t quantity = product.quantity_decimals == 3
                            ? static_cast<uint32_t>(150 + random_.Below(2350))
                            : static_cast<uint32_t>(1 + (random_.OneIn(4) ? random_.Below(5) : 0));
    if (!SellItem(product, quantity)) return false;
    if (random_.OneIn(7)) {
      Tick(3);
      // A discount of an amount, or a surcharge of a percentage.
      std::string change = random_.OneIn(3) ? "1|0|" + std::to_string(200 + random_.Below(800))
                                            : "0|1|" + std::to_string(10 + random_.Below(40));
      if (!Run(CMD_EFETUA_DESC_ACRES_ITEM, change + "|" + std::to_string(i) + "|")) return false;
      discounted = i;
    }
  }
  if (items > 1 && random_.OneIn(6)) {
    int item = 1 + random_.Below(items);
    if (item != discounted) {
      Tick(4);
      if (!Run(CMD_CANCELA_ITEM, std::to_string(item) + "|")) return false;
    }
  }
  if (random_.OneIn(5)) {
    Tick(4);
    if (!Run(CMD_EFETUA_DESC_ACRES_SUBTOTAL, "0|1|" + std::to_string(50 + random_.Below(150)) +
                                                 "|")) {
      return false;
    }
  } else if (random_.OneIn(9)) {
    Tick(4);
    if (!Run(CMD_EFETUA_DESC_ACRES_SUBTOTAL, "1|0|250|")) return false;
  }

  // Payments of the total the subtotal's discount or surcharge left: cash
  // with change, a card (never more than is due: a card gives no change),
  // a card and cash, or a voucher means.
  int64_t total = Cents(fd_.Cupom_GetTotal());
  if (total <= 0) return Fail("a receipt of no value");
  int card = 0;  // the card's payment sequence, 0 when none
  int card_means = 0;
  int kind = random_.Below(10);
  auto pay = [this](int means, int64_t cents, int code) {
    const int64_t due = Cents(fd_.Cupom_GetTotal()) - Cents(fd_.Cupom_GetSomaFP());
    if (means != kMeioDinheiro && cents > due) return Fail("change on a payment not in cash");
    Tick(5);
    return Run(CMD_EFETUA_PAGAMENTO, std::to_string(means) + "|" + std::to_string(cents) +
                                         "|1||" + Zero(code, 2) + "|",
               2);
  };
  if (kind < 5) {
    int64_t given = (total / 1000 + 1) * 1000 + (random_.OneIn(2) ? 5000 : 0);
    if (!pay(kMeioDinheiro, given, 1)) return false;
  } else if (kind < 7) {
    card = 1;
    card_means = kMeioCartaoCredito;
    if (!pay(kMeioCartaoCredito, total, 3)) return false;
  } else if (kind < 9) {
    int64_t part = total / 2;
    card = 1;
    card_means = kMeioCartaoDebito;
    if (!pay(kMeioCartaoDebito, part, 4)) return false;
    if (!pay(kMeioDinheiro, ((total - part) / 500 + 1) * 500, 1)) return false;
  } else {
    if (!pay(kMeioVale, total, 10)) return false;
  }
  Tick(3);
  if (!Run(CMD_FECHA_CUPOM, "0|0|OBRIGADO PELA PREFERENCIA, VOLTE SEMPRE!|", 1, kSignedReceipt) ||
      !CfeSignature(0)) {
    return false;
  }
  if (card != 0) return Voucher(card, card_means, consumer);
  if (random_.OneIn(12)) {
    Tick(30);
    return Run(CMD_CANCELA_CUPOM, std::to_string(fd_.Contador_Get(COUNTER_COO)) + "|", 2,
               kSignedCancellation) &&
           CfeSignature(1);
  }
  return true;
}

bool SamplePrinter::Day(int day) {
  // Days open at 07:50; receipts spread over the fourteen hours that
  // follow. A day too busy for that runs on past midnight, and the next
  // one opens a minute after its Z reduction.
  RtcAbsoluteTime first;
  first.Set(kFirstDay, kFirstMonth, kFirstYear, 7, 50, 0);
  uint32_t opening = first.Seconds() + static_cast<uint32_t>(day) * 86400u;
  now_ = opening > now_ + 60 ? opening : now_ + 60;
  const int busy = 14 * 3600 / options_.receiptsPerDay - 4 * options_.itemsPerReceipt - 40;
  receipt_gap_ = busy < 10 ? 10 : busy > 2400 ? 2400 : busy;

  // The day's journal opens with the state the printer starts it in, the
  // journal's free space included.
  fd_.InfoMFD_SetPercentualLivreMFD(
      100.0 - 100.0 * static_cast<double>(journal_.out()->written()) / velqara::kJournalTotalBytes);
  if (!journal_.OpenSubFile(now_, static_cast<uint32_t>(fd_.Contador_Get(COUNTER_CRZ)),
                            static_cast<uint32_t>(fd_.Contador_Get(COUNTER_COO)) + 1,
                            static_cast<uint32_t>(fd_.Contador_Get(COUNTER_CCF)) + 1) ||
      !journal_.Record(FISCAL_DATA_ZLIB,
                       velqara_test::Deflate(velqara_test::ToBytes(SnapshotOf(*model_))))) {
    return Fail("cannot write the journal");
  }

  // The firmware's own record that opens the fiscal day with its movement
  // enabled.
  Tick(30);
  if (!Run(CMD_ALTERA_STATUS_JORNADA, "2|")) return false;
  if (!MonthlyReading()) return false;
  if (day == 0) {
    // Programming before the first sale: a new payment means.
    Tick(60);
    static char kVale[] = "Vale Refeicao";
    if (!Run(CMD_INSERE_MEIO_PAGAMENTO, std::to_string(kMeioVale) + "|" + kVale + "|0|")) {
      return false;
    }
    if (fd_.MeioPagamento_MFStore(kMeioVale, kVale, static_cast<int>(strlen(kVale)), 0) != 1) {
      return Fail("cannot store a payment means in the fiscal memory");
    }
  }
  Tick(300);
  if (!Run(CMD_LEITURA_X, "0|", 1, kSignedPlain)) return false;
  Tick(60);
  if (!Run(CMD_SANGRIA, "1|20000|TROCO INICIAL|", 1, kSignedPlain)) return false;

  for (int r = 0; r < options_.receiptsPerDay; ++r) {
    if (!Receipt()) return false;
    if (r == options_.receiptsPerDay / 2 && !ManagementReport()) return false;
  }
  Tick(120);
  if (!Run(CMD_SANGRIA, "2|15000|RECOLHIMENTO|", 1, kSignedPlain)) return false;

  // The Z reduction, and its register in the fiscal memory.
  Tick(300);
  RtcAbsoluteTime z;
  z = now_;
  if (!Run(CMD_REDUCAO_Z, "||0|", 1, kSignedPlain)) return false;
  if (fd_.ReducaoZ_MFStore(z, 0) != 1) return Fail("cannot store a Z reduction");
  return true;
}

bool SamplePrinter::MonthlyReading() {
  RtcAbsoluteTime at;
  at = now_;
  RtcCalendar today;
  today = at;
  const int month = today.year * 100 + today.month;
  if (month == month_) return true;
  // The month gone by, from its first day to its last, as the printer
  // queues and journals its reading.
  const int year = month_ / 100, gone = month_ % 100;
  const int last = RtcDaysInMonth(gone, year);
  const std::string month_year = Zero(gone, 2) + Zero(year, 4);
  Tick(2);
  if (!Run(CMD_LEITURA_MF, "0|1|1|01" + month_year + "|" + Zero(last, 2) + month_year + "|", 1,
           kSignedPlain)) {
    return false;
  }
  Tick(2);
  if (!Run(CMD_ATUALIZA_MES_ANO_ATUAL, "", 1, kUnsigned, INIT_TIME_CMD)) return false;
  month_ = month;
  return true;
}

bool SamplePrinter::WriteMf(const std::string& path, std::string* chunks) {
  MF_Extractor extractor;
  if (extractor.Init() != 0 || extractor.Start(-1, -1) != 0) {
    return Fail("cannot export the fiscal memory");
  }
  std::string image(extractor.GetInfo(), static_cast<size_t>(extractor.GetInfoSize()));
  std::vector<char> buffer(70000);
  int got;
  while ((got = extractor.GetData(buffer.data(), static_cast<int>(buffer.size()))) > 0) {
    image.append(buffer.data(), static_cast<size_t>(got));
  }
  extractor.Close();
  if (got != -1) return Fail("cannot export the fiscal memory");
  *chunks = image;

  image += velqara::MfTrailer("");
  MD5_CTX md5;
  MD5Init(&md5);
  MD5Update(&md5, reinterpret_cast<const unsigned char*>(image.data()),
            static_cast<unsigned>(image.size()));
  std::string footer;
  if (!SignedFooter("MF", &md5, &footer)) return Fail("cannot sign the fiscal memory");
  OutputFile file;
  if (!file.Open(path) || !file.Write(image) || !file.Write(footer) || !file.Close()) {
    return Fail("cannot write " + path);
  }
  return true;
}

bool SamplePrinter::WriteTdm(const std::string& path, const std::string& mf_chunks,
                             const std::string& journal_path, int64_t journal_size) {
  MD5_CTX md5;
  MD5Init(&md5);
  OutputFile file;
  if (!file.Open(path)) return Fail("cannot write " + path);
  file.HashInto(&md5);
  bool ok = file.Write("<MF>") && file.Write(mf_chunks) && file.Write("</MF><MFD>");
  FILE* journal = fopen(journal_path.c_str(), "rb");
  if (journal == nullptr) return Fail("cannot read " + journal_path);
  std::vector<char> buffer(1 << 16);
  int64_t left = journal_size;
  while (ok && left > 0) {
    size_t want = left < static_cast<int64_t>(buffer.size()) ? static_cast<size_t>(left)
                                                             : buffer.size();
    size_t got = fread(buffer.data(), 1, want, journal);
    ok = got == want && file.Write(buffer.data(), got);
    left -= static_cast<int64_t>(got);
  }
  fclose(journal);
  ok = ok && file.Write("</MFD><MT>") && file.Write(SnapshotOf(*model_)) && file.Write("</MT>");
  file.HashInto(nullptr);
  std::string footer;
  if (!ok || !SignedFooter("TDM", &md5, &footer)) return Fail("cannot write " + path);
  if (!file.Write(footer) || !file.Close()) return Fail("cannot write " + path);
  return true;
}

bool SamplePrinter::Write(const std::string& base, SampleFiles* out) {
  SampleFiles files;
  files.mf = base + "/sample.mf";
  files.mfd = base + "/sample.mfd";
  files.tdm = base + "/sample.tdm";
  if (!SetUp()) return false;

  if (!journal_.Open(files.mfd)) return Fail("cannot write " + files.mfd);
  for (int day = 0; day < options_.days; ++day) {
    if (!Day(day)) return false;
  }
  if (!journal_.Finish()) return Fail("cannot write the journal");
  OutputFile* journal = journal_.out();
  const int64_t sub_files_size = journal->written();
  // The end block, then the footer signed over everything before it.
  const uint8_t end_block[5] = {0, 0, 0, 0, SIGNATURE_FILE};
  if (!journal->Write(end_block, sizeof end_block) || fflush(journal->file()) != 0) {
    return Fail("cannot write the journal");
  }
  MD5_CTX md5;
  MD5Init(&md5);
  {
    FILE* in = fopen(files.mfd.c_str(), "rb");
    if (in == nullptr) return Fail("cannot read " + files.mfd);
    std::vector<unsigned char> buffer(1 << 16);
    size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), in)) > 0) {
      MD5Update(&md5, buffer.data(), static_cast<unsigned>(got));
    }
    fclose(in);
  }
  std::string footer;
  if (!SignedFooter("MFD", &md5, &footer)) return Fail("cannot sign the journal");
  if (!journal->Write(footer) || !journal->Close()) return Fail("cannot write the journal");

  std::string mf_chunks;
  if (!WriteMf(files.mf, &mf_chunks)) return false;
  if (!WriteTdm(files.tdm, mf_chunks, files.mfd, sub_files_size)) return false;

  OutputFile key;
  if (!key.Open(base + "/sample_key.txt") || !key.Write(FileKeyText() + "\n") || !key.Close()) {
    return Fail("cannot write the key");
  }
  files.commandCount = commands_;
  *out = files;
  return true;
}

// Removes a folder of regular files (the generator's temporary folder).
void RemoveFolder(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((path + "/" + name).c_str());
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

// Every occurrence of `from` in *text replaced by `to`.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

const char* const kSampleFileNames[] = {"sample.mf", "sample.mfd", "sample.tdm",
                                        "sample_key.txt"};

}  // namespace

const SampleOptionRule kSampleOptionRules[] = {
    {"--days", "the number of business days", 1, kMaxSampleNumber},
    {"--receipts", "the number of receipts a day", 1, kMaxSampleNumber},
    {"--items", "the number of items a receipt holds", 1, kMaxItemsPerReceipt},
    {"--seed", "the seed", 1, kMaxSampleNumber},
};
const int kSampleOptionRuleCount =
    static_cast<int>(sizeof kSampleOptionRules / sizeof kSampleOptionRules[0]);

std::string SampleOptionRuleText(const SampleOptionRule& rule) {
  return std::string(rule.meaning) + " is a whole number from " + std::to_string(rule.low) +
         " to " + std::to_string(rule.high);
}

bool ParseSampleOption(const char* name, const char* value, SampleOptions* options,
                       std::string* error) {
  const SampleOptionRule* rule = nullptr;
  for (const SampleOptionRule& r : kSampleOptionRules) {
    if (name != nullptr && strcmp(name, r.name) == 0) rule = &r;
  }
  std::string message;
  if (rule == nullptr) {
    message = "unknown option " + std::string(name != nullptr ? name : "(none)") +
              " (the options are --days, --receipts, --items and --seed)";
  } else if (value == nullptr) {
    message = std::string(rule->name) + " needs a value: " + SampleOptionRuleText(*rule);
  } else {
    // Digits only (no sign, blank or fraction), at most as many as the
    // highest value has.
    bool digits = *value != '\0' && strlen(value) <= 9;
    for (const char* c = value; digits && *c != '\0'; ++c) digits = *c >= '0' && *c <= '9';
    const long number = digits ? strtol(value, nullptr, 10) : -1;
    if (number < rule->low || number > rule->high) {
      message = std::string(rule->name) + " " + (*value != '\0' ? value : "''") + ": " +
                SampleOptionRuleText(*rule);
    } else if (options != nullptr) {
      const std::string option = rule->name;
      if (option == "--days") {
        options->days = static_cast<int>(number);
      } else if (option == "--receipts") {
        options->receiptsPerDay = static_cast<int>(number);
      } else if (option == "--items") {
        options->itemsPerReceipt = static_cast<int>(number);
      } else {
        options->seed = static_cast<uint32_t>(number);
      }
    }
  }
  if (error != nullptr) *error = message;
  return message.empty();
}

bool ParseSampleOption(const char* name, const char* value, SampleOptions* options) {
  return ParseSampleOption(name, value, options, nullptr);
}

bool CheckSampleOptions(const SampleOptions& options, std::string* error) {
  const struct {
    int value;
    const SampleOptionRule& rule;
  } checks[] = {{options.days, kSampleOptionRules[0]},
                {options.receiptsPerDay, kSampleOptionRules[1]},
                {options.itemsPerReceipt, kSampleOptionRules[2]}};
  for (const auto& check : checks) {
    if (check.value < check.rule.low || check.value > check.rule.high) {
      if (error != nullptr) {
        *error = std::string(check.rule.name) + " " + std::to_string(check.value) + ": " +
                 SampleOptionRuleText(check.rule);
      }
      return false;
    }
  }
  return true;
}

bool WriteSample(const SampleOptions& options, const std::string& directory,
                 SampleFiles* out, std::string* error) {
  std::string message;
  if (error == nullptr) error = &message;
  error->clear();
  if (out == nullptr) {
    *error = "no place for the result";
    return false;
  }
  if (!CheckSampleOptions(options, error)) return false;
  char resolved[PATH_MAX];
  struct stat st;
  if (realpath(directory.c_str(), resolved) == nullptr || stat(resolved, &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    *error = "no such directory: " + directory;
    return false;
  }
  const std::string base(resolved);
  // The files are made in a private folder inside the target and moved
  // into place once whole: a failure leaves nothing behind.
  std::string temporary = base + "/.velqara-sample.XXXXXX";
  if (mkdtemp(&temporary[0]) == nullptr) {
    *error = "cannot make a temporary folder in " + base + ": " + strerror(errno);
    return false;
  }
  SampleFiles files;
  bool ok;
  {
    // Keys drawn from the seed, and the sample's own clock from set-up to
    // the last footer: the same options and seed give the same bytes.
    const velqara::SoftwareCryptoChip::SeededKeys keys("velqara-sample " +
                                                       std::to_string(options.seed));
    const uint32_t set_up = SetUpTime();
    ScopedSampleClock clock(&set_up);
    if (!keys.ok()) {
      *error = "cannot make the keys of seed " + std::to_string(options.seed);
      ok = false;
    } else {
      SamplePrinter printer(options, error);
      clock.Follow(printer.now());
      ok = printer.Write(temporary, &files);
      clock.Follow(&set_up);
    }
  }
  for (const char* name : kSampleFileNames) {
    if (!ok) break;
    const std::string from = temporary + "/" + name, to = base + "/" + name;
    if (rename(from.c_str(), to.c_str()) != 0) {
      *error = "cannot move " + std::string(name) + " into " + base + ": " + strerror(errno);
      ok = false;
    }
  }
  RemoveFolder(temporary);
  if (!ok) {
    if (error->empty()) *error = "the sample could not be made";
    ReplaceAll(error, temporary, base);
    return false;
  }
  files.mf = base + "/sample.mf";
  files.mfd = base + "/sample.mfd";
  files.tdm = base + "/sample.tdm";
  *out = files;
  return true;
}

}  // namespace velqara_sample
