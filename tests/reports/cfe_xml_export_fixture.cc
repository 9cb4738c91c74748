/*
 * Builds synthetic journals by running fiscal commands on a private model and writing them down as
 * events. Run does both steps, while Record only writes the event. Each sub-file opens with a
 * snapshot of the model, so the events after it continue from that state, and the configuration
 * must be complete before the first one is started. Signature signs the current receipt and keeps
 * its unsigned text for comparison. Container joins the closed sub-files and the open one, and
 * Journal and Tdm add the text around them. The first failure is kept in failure_ while building
 * goes on.
 */
#include "reports/cfe_xml_export_fixture.h"

#include <stdio.h>
#include <string.h>

#include "cfe/cfe_controller.h"
#include "commands/command_codes.h"
#include "commands/fiscal_commands.h"
#include "commands/frame_builder.h"
#include "commands/replay_buffer.h"
#include "fiscaldata/snapshot_text.h"
#include "replay/journal_fixture.h"
#include "reports/cfe_xml_export.h"

namespace velqara_test {

namespace {

// The signature travels in the command parameters as this many raw bytes, not as hexadecimal
// digits.
const int kSignatureBytes = 128;

// The document of the controller's current receipt as the generator
// writes it for the library with no signature: the text the printer signs.
std::string UnsignedDocument(FiscalDataController* fdc, int type) {
  std::vector<char> buffer(velqara::kCfeXmlBufferSize, '\0');
  CFeController controller;
  controller.Init(1);
  std::string document;
  // Any type other than kSale is taken as a cancellation, which is written in one call and has no
  // pieces to join.
  if (type != kSale) {
    controller.GetXmlCFeCancelamentoDLL(fdc, buffer.data(),
                                        velqara::kCfeXmlBufferSize, nullptr, 0);
    return buffer.data();
  }
  int more = 0;
  int result = 0;
  // One controller must serve all the calls, because it remembers where the last piece ended. The
  // pieces are joined as they come, including payments repeated after a cut, since the signature
  // covers that same text.
  do {
    result = controller.GetXmlCFeNormalDLL(
        fdc, buffer.data(), velqara::kCfeXmlBufferSize, nullptr, 0, &more);
    document += buffer.data();
  } while (result == 1 && more == 1);
  return document;
}

}  // namespace

CfeJournalBuilder::CfeJournalBuilder(RtcAbsoluteTime day_open, int coo,
                                     const char* serial)
    : model_(new FiscalDataModel), last_at_(day_open) {
  model_->Init(1);
  fdc_.Init(model_.get());
  fdc_.Contador_InsereQtdCOOAutorizados(999999);
  fdc_.Contador_Set(COUNTER_COO, coo);
  fdc_.Contador_Set(COUNTER_CCF, coo / 2);
  fdc_.Totalizador_SetICMS(0, 1800, BC_IND_FISCAL);
  for (int i = 30; i < 39; ++i) {
    fdc_.Totalizador_ProgramaTotalizador(BC_IND_FISCAL,
                                         BC_IND_FISCAL_BI_IND_ICMS, i, 0, "X",
                                         1, 0, 1);
  }
  fdc_.BaseFormasPagamento_SetMeioPagamento(0, 0, "Dinheiro", 15, 0);
  fdc_.DadosECF_SetNrFabrECF(serial);
  fdc_.Conf_SetParDefaultItemCFe(ORIG, "0");
  fdc_.Conf_SetParDefaultItemCFe(CSOSN, "102");
  // The day is opened on the model but not recorded as an event. The journal learns of it through
  // the snapshot that NewSubFile takes afterwards, so that call has to stay last.
  CmdAlteraStatusJornada open_day;
  open_day.SetStatusJornada(JORNADA_INICIADA_MOVIMENTO_FISCAL_NAO_INICIADO);
  open_day.SetFDController(&fdc_);
  open_day.SetInstanceType(IT_DLL);
  open_day.SetExecStart(day_open);
  if (open_day.Fiscal() != 1) failure_ = "day not opened";
  NewSubFile(day_open);
}

CfeJournalBuilder::~CfeJournalBuilder() {}

// Writes the event without running the command, so the model stays as it was. Start and end carry
// the same time, and the version is stored in one byte.
void CfeJournalBuilder::Record(int code, const std::string& params,
                               RtcAbsoluteTime at, int version) {
  JournalEvent event = {at.Seconds(), at.Seconds(), 0, Bytes(),
                        CommandPayload(CommandFrame(code, params),
                                       static_cast<uint8_t>(version))};
  current_->Event(BOTH_TIMES_CMD, event);
}

void CfeJournalBuilder::Run(int code, const std::string& params,
                            RtcAbsoluteTime at, int version) {
  OwnModel own;  // the builder's model: no other thread writes it
  // Recorded before it runs, so a command that proves invalid or fails is still in the journal.
  Record(code, params, at, version);
  CommandDataFisco frame = BuildFrame(code, params);
  ReplayBuffer buffer;
  Command* command =
      buffer.Dispatch(&frame, static_cast<unsigned char>(version));
  command->SetInstanceType(IT_DLL);
  command->SetExecStart(at);
  command->SetExecEnd(at);
  command->SetFDController(&fdc_);
  // An invalid command is never executed. Only the first failure is kept, as later ones may merely
  // follow from it.
  if ((!command->IsValid() || command->Fiscal() != 1) && failure_.empty()) {
    failure_ = "command " + std::to_string(code) + " failed";
  }
  command->Destroy();
  last_at_ = at;
}

CfeJournalBuilder& CfeJournalBuilder::Sale(RtcAbsoluteTime at, int items,
                                           const std::string& cst) {
  return SaleCutAfterOpening(at, items, cst, false);
}

CfeJournalBuilder& CfeJournalBuilder::SaleOpenedBeforeTheJournal(
    RtcAbsoluteTime at) {
  return SaleCutAfterOpening(at, 1, "", true);
}

CfeJournalBuilder& CfeJournalBuilder::SaleCutAfterOpening(
    RtcAbsoluteTime at, int items, const std::string& cst, bool cut) {
  uint32_t t = at.Seconds();
  // Gives the current time and then moves on by 60 seconds, so successive commands of a sale are
  // one minute apart, starting at the time passed in.
  auto minute = [&t]() {
    RtcAbsoluteTime moment;
    moment = static_cast<unsigned long>(t);
    t += 60;
    return moment;
  };
  Run(CMD_ABRE_CUPOM, "|||", minute());
  // Starting the journal here drops the opening event. The receipt is then open only in the
  // snapshot, and the items, payment and closing follow as events.
  if (cut) StartJournalHere(minute());
  for (int i = 1; i <= items; ++i) {
    Run(CMD_VENDE_ITEM,
        std::to_string(1000 + i) + "|ITEM " + std::to_string(i) +
            "|T01|UN|1000|3|100|2|A|",
        minute());
  }
  if (!cst.empty()) {
    Run(CMD_VENDE_ITEM_DETALHADO,
        "2000|DETALHADO|T01|UN|1000|3|100|2|A|7891234567890||5102||0|" + cst +
            "|||||||",
        minute());
    // The detailed item comes on top of the requested count and must be paid too. Each item costs
    // 100, so three items and a detailed one give a payment of 400.
    ++items;
  }
  char amount[16];
  snprintf(amount, sizeof(amount), "%d", items * 100);
  Run(CMD_EFETUA_PAGAMENTO, std::string("1|") + amount + "|1||1|", minute());
  Run(CMD_FECHA_CUPOM, "0|0||", minute());
  return *this;
}

// The number is read from the counter at the time of the call, so this cancels the latest document
// and must come before another one is started.
CfeJournalBuilder& CfeJournalBuilder::Cancel(RtcAbsoluteTime at) {
  Run(CMD_CANCELA_CUPOM, std::to_string(Coo()) + "|", at);
  return *this;
}

// Signs whatever document the model currently holds, so it belongs directly after the sale or
// cancellation. An override other than zero changes only the number written in the command: the
// signature and last_document_ still belong to the current receipt. If signing is refused, the
// failure is noted and the command is recorded all the same.
CfeJournalBuilder& CfeJournalBuilder::Signature(int type, int coo_override) {
  unsigned char signature[kSignatureBytes] = {};
  CFeController controller;
  controller.Init(1);
  int signed_ok =
      type == kSale
          ? controller.GetSignatureCFeNormal(&fdc_, signature, sizeof(signature))
          : controller.GetSignatureCFeCancelamento(&fdc_, signature,
                                                   sizeof(signature));
  if (signed_ok != 1 && failure_.empty()) failure_ = "document not signed";
  last_document_ = UnsignedDocument(&fdc_, type);
  // The signature is appended with an explicit length, because its bytes may include zeros that
  // would end a C string early.
  std::string params = std::to_string(type) + "|" +
                       std::to_string(controller.GetVersaoLayoutXML()) + "|" +
                       std::to_string(coo_override != 0 ? coo_override : Coo()) +
                       "|" +
                       std::string(reinterpret_cast<char*>(signature),
                                   sizeof(signature));
  Run(CMD_GRAVA_ASSINATURA_CFE_INTERNO, params, last_at_, 1);
  return *this;
}

// Records a signature made of one repeated byte, without calling the signer. last_document_ keeps
// its earlier value.
CfeJournalBuilder& CfeJournalBuilder::UnsignedSignature(int type,
                                                        unsigned char fill) {
  std::string params = std::to_string(type) + "|1|" + std::to_string(Coo()) +
                       "|" + std::string(kSignatureBytes, static_cast<char>(fill));
  Run(CMD_GRAVA_ASSINATURA_CFE_INTERNO, params, last_at_, 1);
  return *this;
}

CfeJournalBuilder& CfeJournalBuilder::NewSubFile(RtcAbsoluteTime at) {
  CloseSubFile();
  current_.reset(new JournalFileBuilder);
  // The header carries the number after the current counter, so with the counter at 10 the
  // sub-file starts at 11.
  current_->Header(at.Seconds(), 1, static_cast<uint32_t>(Coo()) + 1, 1)
      .Snapshot(velqara::test::SnapshotText(*model_));
  return *this;
}

CfeJournalBuilder& CfeJournalBuilder::StartJournalHere(RtcAbsoluteTime at) {
  // The open sub-file is discarded first. Otherwise NewSubFile would close it and put the dropped
  // events back in the list.
  current_.reset();
  sub_files_.clear();
  return NewSubFile(at);
}

void CfeJournalBuilder::CloseSubFile() {
  // Nothing is open on the constructor's first call, so there is nothing to store then.
  if (current_ != nullptr) sub_files_.push_back(current_->content());
  current_.reset();
}

std::string CfeJournalBuilder::Key() {
  char key[64] = {};
  fdc_.CFe_GetChaveDeBusca(key, sizeof(key));
  return key;
}

int CfeJournalBuilder::Coo() { return fdc_.Contador_Get(COUNTER_COO); }

Bytes CfeJournalBuilder::Container(const std::string& footer) {
  MfdContainerBuilder mfd(VQ7100RXSZ_II);
  for (const Bytes& sub_file : sub_files_) mfd.SubFile(sub_file);
  // The open sub-file is added without being closed, so the builder can go on recording and
  // produce a longer container later.
  if (current_ != nullptr) mfd.SubFile(current_->content());
  mfd.Signature(footer);
  return mfd.bytes();
}

// The footer is long enough to be searched for the model.
std::string CfeJournalBuilder::Journal(const std::string& model) {
  Bytes bytes = Container("<InfoArquivo><Pad>" + std::string(1300, 'p') +
                          "</Pad><Modelo>" + model + "</Modelo></InfoArquivo>");
  return std::string(bytes.begin(), bytes.end());
}

std::string CfeJournalBuilder::Tdm() {
  // The container gets an empty footer here, because the model name stands in the block after the
  // journal instead.
  Bytes journal = Container("");
  return "</MF><MFD>" + std::string(journal.begin(), journal.end()) +
         "</MFD><MT>snapshot</MT>\r\n<InfoArquivo><Pad>" +
         std::string(1300, 'p') +
         "</Pad><Modelo>VQ-7100 RX SZ II</Modelo></InfoArquivo>";
}

}  // namespace velqara_test
