/*
 * Programs a printer's state into the model through the controller, then has the same state
 * written to the fiscal memory. The order matters: several of the store calls at the end are given
 * no values, so they depend on what the setters before them have put in the model. The tables of
 * rates and payment means are walked twice, once for the model and once for the fiscal memory,
 * which keeps the two in step.
 */
#include "fiscaldata/programmed_printer.h"

#include <string.h>

#include <vector>

#include "fiscaldata/fiscal_data_controller.h"
#include "platform/services/firmware_services.h"  // OwnModel

namespace velqara {
namespace test {

bool ProgramPrinter(FiscalDataController* fd, int day, int month, int year) {
  // The model programmed is the caller's own: no firmware thread runs
  // beside it yet (a new printer's set-up, a tool's or a test's model).
  OwnModel own;
  fd->InitMandatoryConfig();
  fd->Contador_InsereQtdCOOAutorizados(999999999);
  fd->Contador_Set(COUNTER_CRO, 1);

  // Tax rates: 18 %, 12 % and 7 % ICMS, 5 % ISSQN, and the fixed
  // situations (substitution, exempt, not taxed).
  static const char* const kIcmsFixed[] = {"F1", "F2", "F3", "I1", "I2", "I3", "N1", "N2", "N3"};
  static const char* const kIssFixed[] = {"FS1", "FS2", "FS3", "IS1", "IS2", "IS3",
                                          "NS1", "NS2", "NS3"};
  // The first of each fixed situation is in use; the second and third are
  // not enabled.
  for (int i = 0; i < 9; ++i) {
    // With i at 0, 3 and 6 this enables F1, I1 and N1, and likewise FS1, IS1 and NS1. ICMS and
    // ISSQN both use the indexes 30 to 38, each under its own kind.
    const int enabled = i % 3 == 0 ? 1 : 0;
    fd->Totalizador_ProgramaTotalizador(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS, 30 + i, 0,
                                        kIcmsFixed[i], static_cast<int>(strlen(kIcmsFixed[i])),
                                        0, enabled);
    fd->Totalizador_ProgramaTotalizador(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN, 30 + i, 0,
                                        kIssFixed[i], static_cast<int>(strlen(kIssFixed[i])),
                                        0, enabled);
  }
  // The lengths 14 and 7 are written by hand and have to change with the texts.
  fd->Totalizador_ProgramaTotalizador(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_ENTRADA, 0, 0,
                                      "FUNDO DE TROCO", 14, 0, 1);
  fd->Totalizador_ProgramaTotalizador(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_SAIDA, 1, 0,
                                      "SANGRIA", 7, 0, 1);
  // The percentage is kept in hundredths: 1800 is 18 %. The index runs through both taxes, so the
  // ISSQN rate is number 4 and not number 1 of its own kind.
  struct Rate {
    int index;  // 1-based
    char tax;   // 'T' ICMS, 'S' ISSQN
    int percent;
  };
  static const Rate kRates[] = {{1, 'T', 1800}, {2, 'T', 1200}, {3, 'T', 700}, {4, 'S', 500}};
  for (const Rate& rate : kRates) {
    if (rate.tax == 'T') {
      // The setters count from 0, the table from 1: rate 4 goes to slot 3.
      fd->Totalizador_SetICMS(rate.index - 1, rate.percent, BC_IND_FISCAL);
    } else {
      fd->Totalizador_SetISSQN(rate.index - 1, rate.percent, BC_IND_FISCAL);
    }
  }

  struct Means {
    int index;
    const char* name;
    int linkable;
  };
  static const Means kMeans[] = {{kMeioDinheiro, "Dinheiro", 0},
                                 {kMeioCartaoCredito, "Cartao Credito", 1},
                                 {kMeioCartaoDebito, "Cartao Debito", 1}};
  for (const Means& m : kMeans) {
    // The slot counts from 0 here too, whereas MeioPagamento_MFStore below gets the table's index
    // as it is.
    fd->BaseFormasPagamento_SetMeioPagamento(m.index - 1, m.linkable, m.name,
                                             static_cast<int>(strlen(m.name)), 0);
  }
  // The escape ends at the "m" because that is no hexadecimal digit. A letter from a to f in its
  // place would be read as part of the escape.
  static const char kParametros[] = "Par\xE2metros Programados";
  // sizeof counts the terminating zero, unlike the strlen used for the other names: "FECHAMENTO
  // CAIXA" has 16 characters and is passed as 17.
  fd->BaseRelGerencial_SetTipoRG(0, kParametros, static_cast<int>(sizeof kParametros));
  static const char kFechamento[] = "FECHAMENTO CAIXA";
  fd->BaseRelGerencial_SetTipoRG(1, kFechamento, static_cast<int>(sizeof kFechamento));

  fd->CodificacaoGT_SetCodificacaoGT("VELQRAFSXT", 10);
  fd->Conf_SetMoeda("R$");
  fd->DadosECF_SetMarca("VELQARA");
  fd->DadosECF_SetModelo(kPrinterModelo);
  fd->DadosECF_SetTipoECF(kPrinterTipo);
  fd->DadosECF_SetNrFabrECF(kPrinterSerial);
  fd->DadosECF_SetVersaoSB(kPrinterVersaoSB, static_cast<int>(strlen(kPrinterVersaoSB)));
  fd->DadosECF_SetNrOrdemSeq("001");
  fd->ProgramaCnpjIeIm(kPrinterCnpj, kPrinterIe, kPrinterIm, kPrinterUf, "");
  // The taxpayer's texts as the taxpayer's programming stores them: the
  // plain texts, and the same bytes as the raw texts the header prints.
  static const char kEndereco[] = "RUA DO COMERCIO 100 CENTRO SAO PAULO SP";
  static const char kRazaoSocial[] = "MERCADO EXEMPLO LTDA";
  static const char kNomeFantasia[] = "MERCADO EXEMPLO";
  fd->DadosContribuinte_SetInfo(kEndereco, kRazaoSocial, kNomeFantasia);
  fd->DadosContribuinte_SetRawEndereco(reinterpret_cast<const unsigned char*>(kEndereco),
                                       static_cast<int>(strlen(kEndereco)));
  fd->DadosContribuinte_SetRawRazaoSocial(reinterpret_cast<const unsigned char*>(kRazaoSocial),
                                          static_cast<int>(strlen(kRazaoSocial)));
  fd->DadosContribuinte_SetRawNomeFantasia(reinterpret_cast<const unsigned char*>(kNomeFantasia),
                                           static_cast<int>(strlen(kNomeFantasia)));
  fd->Cupom_InitCupom();

  // What the printer's fiscal memory holds before its first day.
  RtcAbsoluteTime install;
  install.Set(day - 1, month, year, 9, 0, 0);
  // A store counts as done only when it answers 1. The first refusal skips the stores after it,
  // here and in both loops below; those already made stay, and the model stays programmed.
  bool stored = fd->DadosECF_MFStore() == 1 && fd->SB_MFStore() == 1 &&
                fd->DadosContribuinte_MFStore(1) == 1 && fd->CodGT_MFStore() == 1 &&
                fd->Moeda_MFStore() == 1;
  for (const Rate& rate : kRates) {
    // The store takes whole percent as a fraction-capable number, so 1800 is passed as 18.0, and
    // the tax as 1 for ICMS or 0 for ISSQN.
    stored = stored && fd->Totalizador_MFStore(rate.index, rate.tax == 'T' ? 1 : 0,
                                               rate.percent / 100.0) == 1;
  }
  for (const Means& m : kMeans) {
    // The call gets a writable copy of the name instead of the constant. The copy includes the
    // terminating zero but the length passed does not: "Dinheiro" takes 9 bytes and is passed as
    // 8.
    std::vector<char> name(m.name, m.name + strlen(m.name) + 1);
    stored = stored && fd->MeioPagamento_MFStore(m.index, name.data(),
                                                 static_cast<int>(strlen(m.name)),
                                                 m.linkable) == 1;
  }
  return stored;
}

}  // namespace test
}  // namespace velqara
