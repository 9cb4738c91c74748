// Documents printed the way the text second copy prints them: a fiscal
// data model of the test's own with a taxpayer, a printer and a point of
// sale, commands replayed on it (Fiscal() then Print()), and the output of
// a file printer device read back whole for a byte-for-byte comparison.
#ifndef VELQARA_TESTS_DOCUMENTS_DOCUMENT_FIXTURE_H_
#define VELQARA_TESTS_DOCUMENTS_DOCUMENT_FIXTURE_H_

#include <string.h>

#include <functional>
#include <string>

#include "fiscal/fiscal_effects_fixture.h"
#include "printer/file_printer_device.h"
#include "printer/recording_printer_device.h"
#include "reports/report_fixtures.h"

class DocumentTest : public FiscalEffectsTest {
 protected:
  static constexpr const char* kRule = "------------------------------------------------\n";

  DocumentTest() {
    fdc_.DadosECF_SetMarca("VQ");
    fdc_.DadosECF_SetModelo("7100");
    fdc_.DadosECF_SetTipoECF("ECF-IF");
    fdc_.DadosECF_SetVersaoSB("01.00.00", 8);
    fdc_.DadosECF_SetNrOrdemSeq("7");
    fdc_.DadosECF_SetNrFabrECF("VQ000000000000000042");
    fdc_.DadosPDV_SetNumeroLoja("12", 2);
    fdc_.DadosPDV_SetNomeOperador("ANA", 3);
    fdc_.CodificacaoGT_SetCodificacaoGT("ABCDEFGHIJ", 10);
    fdc_.Conf_SetTipoDeCabecalho(SEM_LOGOMARCA);
    fdc_.Conf_SetMoeda("R$");
    SetTaxpayerTexts("MERCADO BOM PRECO LTDA", "BOM PRECO", "RUA DAS FLORES 10");
  }

  // The taxpayer's three texts, plain and raw alike.
  void SetTaxpayerTexts(const char* razao, const char* fantasia, const char* endereco) {
    OwnModel own;  // the test's model: no other thread writes it
    fdc_.DadosContribuinte_SetInfo(endereco, razao, fantasia);
    fdc_.DadosContribuinte_SetRawRazaoSocial(reinterpret_cast<const unsigned char*>(razao),
                                             static_cast<int>(strlen(razao)));
    fdc_.DadosContribuinte_SetRawNomeFantasia(reinterpret_cast<const unsigned char*>(fantasia),
                                              static_cast<int>(strlen(fantasia)));
    fdc_.DadosContribuinte_SetRawEndereco(reinterpret_cast<const unsigned char*>(endereco),
                                          static_cast<int>(strlen(endereco)));
  }

  // What `print` leaves in a text second copy: a file printer device is
  // installed for its length and read back afterwards.
  std::string Output(const std::function<void()>& print) {
    std::string path = folder_.File("copy.txt");
    FilePrinterDevice device(path.c_str());
    EXPECT_EQ(1, device.OpenOutFile());
    {
      velqara_test::ScopedPrinterDevice installed(&device);
      print();
    }
    EXPECT_EQ(1, device.CloseOutFile());
    return velqara_test::ReadFile(path);
  }

  // Binds the command to the model and the installed device as the replay
  // does, ended at `end`.
  Command& Bind(Command& command, EInstanceType type = IT_DLL,
                RtcAbsoluteTime end = RtcAbsoluteTime()) {
    command.SetFDController(&fdc_);
    command.SetDefaultPrinterDevice();
    command.SetInstanceType(type);
    command.SetExecEnd(end);
    return command;
  }

  // Replays one command: its fiscal effect from `start`, then its print.
  BOOL Replay(Command& command, RtcAbsoluteTime start, RtcAbsoluteTime end = RtcAbsoluteTime()) {
    EXPECT_EQ(1, Run(command, start)) << "the fiscal effect of command " << command.GetCmdType();
    Bind(command, IT_DLL, end.Seconds() != 0 ? end : start);
    return command.Print();
  }

  velqara_test::TempDir folder_;
};

#endif  // VELQARA_TESTS_DOCUMENTS_DOCUMENT_FIXTURE_H_
