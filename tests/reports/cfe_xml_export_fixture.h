// Journals of real sale receipts with the CF-e signature records a model-II
// printer writes after closing or cancelling a fiscal receipt.
//
// The builder runs the steps on its own fiscal data model, loaded from the
// same snapshot the journal starts with, exactly as the replay will (frame,
// Dispatch, Fiscal() as a library replay). At a signature step it makes the
// receipt's document with the document generator and signs it with the
// crypto chip's file key (a SoftwareCryptoChip must be installed), as the
// printer does, and journals the record "type|layout|COO|" + 128 bytes.
//
//   CfeJournalBuilder journal(At(10, 3, 2014, 8));
//   journal.Sale(At(10, 3, 2014, 10)).Signature(kSale);
//   journal.Cancel(At(10, 3, 2014, 11)).Signature(kCancellation);
//   WriteFile(path, journal.Journal());
#ifndef VELQARA_TESTS_REPORTS_CFE_XML_EXPORT_FIXTURE_H_
#define VELQARA_TESTS_REPORTS_CFE_XML_EXPORT_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/rtc_time.h"
#include "storage/journal_builder.h"

namespace velqara_test {

const int kSale = 0;
const int kCancellation = 1;

class CfeJournalBuilder {
 public:
  // A model of the printer `serial` (whose characters from the third on
  // go into every search key) whose fiscal day was opened at `day_open`,
  // its last COO `coo`; the first sub-file starts at day_open.
  explicit CfeJournalBuilder(RtcAbsoluteTime day_open, int coo = 40,
                             const char* serial = "VQ0000000000000000042");
  ~CfeJournalBuilder();

  // A receipt of one or more items (18% ICMS, 1,00 each, numbered from 1),
  // paid in cash and closed, its commands a minute apart from `at`. With
  // a `cst`, one more item is sold as a detailed item of that ICMS CST.
  CfeJournalBuilder& Sale(RtcAbsoluteTime at, int items = 1,
                          const std::string& cst = "");
  // A Sale of one item whose receipt was opened before the journal starts:
  // the journal starts anew (as StartJournalHere) right after the opening,
  // so the replay never sees it.
  CfeJournalBuilder& SaleOpenedBeforeTheJournal(RtcAbsoluteTime at);
  // The cancellation of the last receipt.
  CfeJournalBuilder& Cancel(RtcAbsoluteTime at);
  // The signature record of the current receipt's document of that type,
  // made as the printer makes it; coo_override (when not 0) is journalled
  // in place of the receipt's COO.
  CfeJournalBuilder& Signature(int type, int coo_override = 0);
  // A signature record whose 128 bytes are `fill` (no document signed).
  CfeJournalBuilder& UnsignedSignature(int type, unsigned char fill);
  // Starts a new sub-file at `at`, its snapshot the state reached so far.
  CfeJournalBuilder& NewSubFile(RtcAbsoluteTime at);
  // Forgets the sub-files so far: the journal starts with a new sub-file
  // at `at`, as a download taken after those commands would.
  CfeJournalBuilder& StartJournalHere(RtcAbsoluteTime at);

  // The search key and COO of the current receipt.
  std::string Key();
  int Coo();
  // The sale or cancellation document of the current state, as the
  // generator writes it with the signature left out, and the signature
  // journalled by the last Signature step.
  std::string LastDocument() const { return last_document_; }

  // The model-II journal (information footer naming the model, or
  // `model` in its place).
  std::string Journal(const std::string& model = "VQ-7100 RX SZ II");
  // A TDM container of the journal (with an empty fiscal-memory part).
  std::string Tdm();
  // Whether every step ran; the first failure otherwise.
  const std::string& failure() const { return failure_; }

 private:
  void Run(int code, const std::string& params, RtcAbsoluteTime at,
           int version = 2);
  CfeJournalBuilder& SaleCutAfterOpening(RtcAbsoluteTime at, int items,
                                         const std::string& cst, bool cut);
  void Record(int code, const std::string& params, RtcAbsoluteTime at,
              int version);
  void CloseSubFile();
  Bytes Container(const std::string& footer);

  std::unique_ptr<FiscalDataModel> model_;
  FiscalDataController fdc_;
  std::vector<Bytes> sub_files_;
  std::unique_ptr<JournalFileBuilder> current_;
  RtcAbsoluteTime last_at_;
  std::string last_document_;
  std::string failure_;
};

}  // namespace velqara_test

#endif  // VELQARA_TESTS_REPORTS_CFE_XML_EXPORT_FIXTURE_H_
