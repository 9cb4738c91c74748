// The receipts that confirm a programming command: tax rates and their
// states, special totalizers, payment means, non-fiscal and management
// totalizers, the authority's key and address, shop, sequence number,
// taxpayer, quota of authorised documents, CNPJ/IE/IM, currency, clock,
// operator, CF-e defaults, document printing, summer time, the RTD wait,
// the reset of the tables, the print priority, the cutter settings and
// test, the logo and the header layout; and the commands that print
// nothing.
//
// Most receipts carry no header or footer: a few lines between two rules,
// then the line feeds that take the paper past the cutter.
#include <stdio.h>
#include <string.h>

#include "commands/command_manager.h"
#include "commands/command_protocol.h"
#include "commands/fiscal_commands.h"
#include "documents/configuration_receipts.h"
#include "documents/document_frame.h"
#include "live_services/upload_buffer.h"
#include "fiscaldata/contador.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "platform/os/kernel.h"
#include "platform/services/nvram_config.h"
#include "printer/bitmap.h"
#include "printer/printer_device.h"

namespace {

// The default of Confirmation and the feed count of RuleClosing and of the priority, logo and
// header receipts, so a change moves them all.
const int kConfirmationFeeds = 12;
const int kSummerTimeFeeds = 13;
const int kUnlimitedQuota = 999999999;
const int kCutterFeeds = 7;
const char kPriorityRule[] = "===============================================";
static_assert(sizeof kPriorityRule - 1 == 47, "the priority receipt's rule is 47 columns");


// The confirmation frame around `body`, ended by `feeds` line feeds.
template <class Body>
void Confirmation(PrinterDevice* d, Body body, int feeds = kConfirmationFeeds) {
  // Bold is on just around `body`, so the rules stay outside it. The centring is left on at the
  // end.
  d->CenterAlign();
  d->HorizontalRule();
  d->NewLine(1);
  d->BoldOn();
  // `body` runs before Confirmation returns, so a caller's lambda may hold its locals by
  // reference. It leaves its last line open, because the NewLine(2) below ends it.
  body();
  d->BoldOff();
  d->NewLine(2);
  d->HorizontalRule();
  d->NewLine(feeds);
  d->WaitPrinting();
}

// A name field of a command, which may fill its array without an end.
void PrintName(PrinterDevice* d, const char* name, size_t size) {
  // strnlen stops at `size` and the precision keeps Print from reading further, so a name that
  // fills its field prints whole without running into what follows. Passing the name as an
  // argument also keeps a '%' in it from being taken as a format.
  d->Print("%.*s", static_cast<int>(strnlen(name, size)), name);
}

// "NN - name" and the entry's suffix.
template <size_t N>
void EntryLine(PrinterDevice* d, int index, const char (&name)[N], const char* suffix) {
  // N comes from the array type, so callers pass the command's field itself. Index 3, name "VALE"
  // and suffix " - sem CCD" give "03 - VALE - sem CCD".
  d->Print("%02d - ", index);
  PrintName(d, name, N);
  if (suffix != nullptr) d->Print("%s", suffix);
}

// The special totalizers given with 2 or 3, as "F2, NS3" (empty for none).
struct SpecialTotalizers {
  // One entry per totalizer in the order F, I, N, FS, IS, NS. TotalizersOf fills it and kLetters
  // names it by position, so the three change together.
  int values[6];
};

// Appends an entry for each value kept, then cuts at the last comma. Values {2, 0, 0, 0, 0, 3}
// build "F2, NS3, " and end as "F2, NS3". All six take 27 characters and the terminator, which
// fits the caller's 64 bytes; `used` counts on nothing being truncated, so a longer list needs a
// larger buffer.
void TotalizerList(const SpecialTotalizers& t, char* text, int size) {
  static const char* const kLetters[6] = {"F", "I", "N", "FS", "IS", "NS"};
  int used = 0;
  text[0] = '\0';
  for (int i = 0; i < 6; ++i) {
    if (t.values[i] != 2 && t.values[i] != 3) continue;
    used += snprintf(text + used, size - used, "%s%01d, ", kLetters[i], t.values[i]);
  }
  // With no entry there is no comma and `text` stays empty; TotalizersReceipt relies on that to
  // choose its other message.
  char* last_comma = strrchr(text, ',');
  if (last_comma != nullptr) *last_comma = '\0';
}

template <class Cmd>
SpecialTotalizers TotalizersOf(const Cmd& c) {
  return {{c.m_iSubstTributariaICMS, c.m_iIsentoICMS, c.m_iNaoIncidenciaICMS,
           c.m_iSubstTributariaISSQN, c.m_iIsentoISSQN, c.m_iNaoIncidenciaISSQN}};
}

void TotalizersReceipt(PrinterDevice* d, const SpecialTotalizers& t, const char* title,
                       const char* none) {
  char list[64];
  TotalizerList(t, list, sizeof list);
  Confirmation(d, [&] {
    d->Print("%s", title);
    d->NewLine(2);
    if (list[0] != '\0') {
      d->Print("%s", list);
    } else {
      d->Print("%s", none);
    }
  });
}

// "Tipo: ICMS" or "Tipo: ISSQN".
void TaxType(PrinterDevice* d, EImposto tax) {
  // Prints no line end, since both callers go on with the index and rate on the same line. Any tax
  // other than ISSQN shows as ICMS.
  d->Print(tax == ISSQN ? "Tipo: ISSQN" : "Tipo: ICMS");
}

// The closing of the receipts that start at the left with a rule.
void RuleClosing(PrinterDevice* d) {
  d->NewLine(2);
  d->HorizontalRule();
  d->NewLine(kConfirmationFeeds);
  d->WaitPrinting();
}

// The cut of a live cutter receipt with the configured type and pull-back.
void ConfiguredCut(PrinterDevice* d) {
  // Both values come from nvramConfig, not from the command, so the cut follows the settings held
  // when the receipt prints. Callers test for IT_EXEC_NORMAL first.
  d->PaperCut(static_cast<PrinterDevice::EPaperCutType>(nvramConfig.GetPaperCutType()),
              nvramConfig.GetPaperBackConfig());
}

const char* PriorityName(int priority) {
  switch (priority) {
    case 0: return "NORMAL";
    case 1: return "ALTA QUALIDADE";
    case 2: return "ALTA VELOCIDADE";
    default: return "DESCONHECIDA";
  }
}

}  // namespace

BOOL CmdMsgIdAplicativo::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  Confirmation(d, [&] {
    d->Print("Identifica\xE7\xE3o do PAF-ECF programado: ");
    PrintName(d, m_cMensagem, sizeof m_cMensagem);
  });
  return 1;
}

BOOL CmdHorarioVerao::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || FDController == nullptr || !d->CanPrint()) return 1;
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  char text[32];
  DocumentDateTime(now, FDController->Conf_GetHorarioVerao() == 1, 'V', text, sizeof text);
  Confirmation(d, [&] {
    d->Print("Hor\xE1rio de ver\xE3o programado com sucesso.");
    d->NewLine(2);
    d->Print("Data e hora atual: %s", text);
  }, kSummerTimeFeeds);
  return 1;
}

BOOL CmdHabilitaTotalizadores::Print() {
  if (m_PrinterDevice == nullptr) return 1;
  TotalizersReceipt(m_PrinterDevice, TotalizersOf(*this), "Totalizadores habilitados:",
                    "Nenhum totalizador habilitado.");
  return 1;
}

BOOL CmdDesabilitaTotalizadores::Print() {
  if (m_PrinterDevice == nullptr) return 1;
  TotalizersReceipt(m_PrinterDevice, TotalizersOf(*this), "Totalizadores desabilitados:",
                    "Nenhum totalizador desabilitado.");
  return 1;
}

BOOL CmdInsereMeiosPagamento::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  // While a document is open these lines would land in the middle of it, so the receipt is dropped
  // and Print() still returns 1. Without a controller the question cannot be asked and the receipt
  // prints.
  if (FDController != nullptr && FDController->Suporte_ExisteDocumentoAberto(nullptr) == 1) {
    return 1;
  }
  Confirmation(d, [&] {
    d->Print("Meio de pagamento inserido:");
    d->NewLine(2);
    EntryLine(d, m_iIndice, m_cNome, m_eVinculacaoCCD == COM_CCD ? " - com CCD" : " - sem CCD");
  });
  return 1;
}

BOOL CmdInsereRegOpeNF::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  // With anything but 'E' or 'S', EntryLine gets nullptr and stops after the name. The text is
  // split after \xED because a hex escape takes in every hex digit behind it, and 'd' and 'a' are
  // both hex digits.
  const char* suffix = m_cEntradaSaida == 'E'   ? " - Entrada de valor"
                       : m_cEntradaSaida == 'S' ? " - Sa\xED" "da de valor"
                                                : nullptr;
  Confirmation(d, [&] {
    d->Print("Registrador n\xE3o-fiscal inserido:");
    d->NewLine(2);
    EntryLine(d, m_iIndice, m_cNome, suffix);
  });
  return 1;
}

BOOL CmdInsereRelGerencial::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  Confirmation(d, [&] {
    d->Print("Relat\xF3rio Gerencial Inserido:");
    d->NewLine(2);
    EntryLine(d, m_iIndice, m_cNome, nullptr);
  });
  return 1;
}

BOOL CmdProgramaChavePublicaFisco::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  Confirmation(d, [&] { d->Print("Chave p\xFA" "blica programada com sucesso."); });
  return 1;
}

BOOL CmdProgramaEndTransEletronica::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  Confirmation(d, [&] {
    d->Print("Endere\xE7o para Transf. Eletr\xF4nica programado:");
    d->NewLine(2);
    PrintName(d, m_cEndEletronico, sizeof m_cEndEletronico);
  });
  return 1;
}

BOOL CmdProgramaLoja::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  Confirmation(d, [&] {
    d->Print("Loja programada: ");
    PrintName(d, m_cIdentificacaoLoja, sizeof m_cIdentificacaoLoja);
  });
  return 1;
}

BOOL CmdProgramaSequenciaECF::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  Confirmation(d, [&] {
    d->Print("N\xFAmero de ordem sequencial do ECF: %03d", m_iNrSequenciaECF);
  });
  return 1;
}

BOOL CmdProgramaUsuario::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  // `raw` is a plain pointer, so `capacity` keeps the size of the array it came from; the loop
  // needs it to limit the stored size. The titles carry their own line breaks.
  struct Text {
    const char* title;
    const unsigned char* raw;
    int size;
    int capacity;
  } texts[] = {
      {"\nRaz\xE3o Social:\n", m_RawRazaoSocial, m_RawRazaoSocialSize,
       static_cast<int>(sizeof m_RawRazaoSocial)},
      {"\nNome Fantasia:\n", m_RawNomeFantasia, m_RawNomeFantasiaSize,
       static_cast<int>(sizeof m_RawNomeFantasia)},
      {"\nEndere\xE7o:\n", m_RawEndereco, m_RawEnderecoSize, static_cast<int>(sizeof m_RawEndereco)},
  };
  Confirmation(d, [&] {
    d->Print("Dados do usu\xE1rio programados:");
    d->NewLine(2);
    for (int i = 0; i < 3; ++i) {
      const Text& t = texts[i];
      d->SetDefaultValues();
      d->Print("%s", t.title);
      // A size read from the journal never reaches past the field.
      int size = t.size < 0 ? 0 : (t.size > t.capacity ? t.capacity : t.size);
      // The raw text goes out by length, so it needs no terminator. A stored size of -1 prints
      // nothing, and one above the capacity prints the whole field.
      d->PrintString(reinterpret_cast<const char*>(t.raw), size);
      if (i < 2) d->NewLine(1);
    }
  });
  return 1;
}

BOOL CmdProgramaQtDocAutorizados::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || FDController == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  const int maximum = FDController->Contador_Get(COUNTER_COO_RESTANTES_REF);
  const int inserted = FDController->Contador_Get(COUNTER_COO_INSERIDOS);
  Confirmation(d, [&] {
    d->Print("Quantidade de COO autorizados: %9d", m_iCOO);
    d->NewLine(1);
    // Both tests matter: a limit of 999999999 prints as "ilimitado" with 0 inserted, but as a
    // number once the inserted counter is 1 or more.
    if (maximum == kUnlimitedQuota && inserted == 0) {
      d->Print("Total de COO autorizados: ilimitado");
    } else {
      d->Print("COO m\xE1ximo autorizado: %9d", maximum);
    }
  });
  return 1;
}

BOOL CmdProgramaMoeda::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  Confirmation(d, [&] {
    d->Print("S\xEDmbolo da moeda programado: ");
    PrintName(d, m_cSimboloMoeda, sizeof m_cSimboloMoeda);
  });
  return 1;
}

BOOL CmdAjustaRelogio::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || !d->CanPrint() || m_eInstanceType == IT_REIMPRESSAO) return 1;
  if (m_CmdManager != nullptr) {
    Update_Commands_CS(m_CmdManager->GetInterfaceType());
    CheckPowerFail("Print");
  }
  char text[32];
  // This shows the date, time and summer-time flag the command carried, whereas CmdHorarioVerao
  // reads the clock and the model.
  DocumentDateTime(m_DataHora, m_bHorarioVerao == 1, 'V', text, sizeof text);
  Confirmation(d, [&] { d->Print("Data e hora progr.: %s", text); });
  return 1;
}

BOOL CmdProgramaOperador::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  Confirmation(d, [&] {
    d->Print("Operador programado: ");
    PrintName(d, m_cTexto, sizeof m_cTexto);
  });
  return 1;
}

BOOL CmdProgramaDefaultCFe::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  Confirmation(d, [&] { d->Print("Par\xE2metros default CF-e programados com sucesso"); });
  return 1;
}

BOOL CmdProgramaTimeoutRtd::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  char text[256];
  snprintf(text, sizeof text, "Tempo para impress\xE3o do RTD: %02d seg", m_TimeoutRtdSecs);
  Confirmation(d, [&] {
    // These two feeds and the 10 passed to the frame add up to the usual 12, so the receipt has
    // the length of an ordinary one-line confirmation.
    d->NewLine(2);
    d->Print("%s", text);
  }, 10);
  return 1;
}

BOOL CmdProgramaImpressaoDocumentos::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || FDController == nullptr || !d->CanPrint()) return 1;
  const bool enabled = FDController->Ext_GetImpressaoDocumentos() != 0;
  Confirmation(d, [&] {
    d->Print(enabled ? "IMPRESS\xC3O DE DOCUMENTOS HABILITADA"
                     : "IMPRESS\xC3O DE DOCUMENTOS DESABILITADA");
  });
  return 1;
}

BOOL CmdInsereAliquota::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  d->LeftAlign();
  d->HorizontalRule();
  d->NewLine(1);
  d->Print("Aliquota Programada:");
  d->NewLine(1);
  TaxType(d, m_eImposto);
  // The rate is held in hundredths of a percent: 1850 prints as "18,50%" and 705 as "07,05%".
  // Without the padding of the remainder, 705 would read as 7,5.
  d->Print("    \xCDndice: %d    Valor: %02d%c%02d%%", m_iIndice, m_nValorPercentual / 100, ',',
           m_nValorPercentual % 100);
  RuleClosing(d);
  return 1;
}

BOOL CmdProgramaUFAliquota::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || FDController == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  const bool has_uf = m_cUFAliquota[0] != '\0';
  d->LeftAlign();
  d->HorizontalRule();
  d->NewLine(1);
  d->Print(has_uf ? "Programada" : "Removida");
  d->Print(" UF da Aliquota:");
  d->NewLine(1);
  TaxType(d, m_eImposto);
  // The rate is read from the model, whose entries count from 0 while m_iIndice counts from 1:
  // index 3 for ISSQN reads entry 2 with tax 1, and any other tax is passed as 0.
  const int rate =
      FDController->Totalizador_GetTotPercTrib(0, m_eImposto == ISSQN ? 1 : 0, m_iIndice - 1);
  d->Print("  \xCDndice: %d  Valor: %02d%c%02d%%", m_iIndice, rate / 100, ',', rate % 100);
  if (has_uf) {
    d->Print("  UF: ");
    PrintName(d, m_cUFAliquota, sizeof m_cUFAliquota);
  }
  RuleClosing(d);
  return 1;
}

BOOL CmdProgramaCNPJ_IE_IM::Print() {
  PrinterDevice* d = m_PrinterDevice;
  FiscalDataController* fd = FDController;
  if (d == nullptr || fd == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  d->LeftAlign();
  d->HorizontalRule();
  d->NewLine(1);
  d->Print("Informa\xE7\xF5" "es Gravadas:");
  d->NewLine(1);
  // Shared by the three fields below, each printed only when programmed. Clearing it keeps the end
  // of a longer value from showing behind a shorter one, and the 0 forced into the last byte
  // limits a value to 48 characters.
  char text[49];
  if (fd->DadosContribuinte_GetCNPJProgramado()) {
    memset(text, 0, sizeof text);
    fd->DadosContribuinte_GetCNPJ(text, sizeof text);
    text[sizeof text - 1] = '\0';
    char mask[49] = {};
    d->Print("CNPJ: %s", MaskedCpfCnpj(text, mask, sizeof mask));
    d->NewLine(1);
  }
  if (fd->DadosContribuinte_GetIEProgramado()) {
    memset(text, 0, sizeof text);
    fd->DadosContribuinte_GetIE(text, sizeof text);
    text[sizeof text - 1] = '\0';
    d->Print("IE: %s", text);
    d->NewLine(1);
  }
  if (fd->DadosContribuinte_GetIMProgramado()) {
    memset(text, 0, sizeof text);
    fd->DadosContribuinte_GetIM(text, sizeof text);
    text[sizeof text - 1] = '\0';
    d->Print("IM: %s", text);
    d->NewLine(1);
  }
  RuleClosing(d);
  return 1;
}

BOOL CmdZeraConfiguracoes::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  const struct {
    BOOL flag;
    const char* line;
  } lines[] = {
      {m_bZeraConfAliquotas, "Config. de Aliquotas zeradas"},
      {m_bZeraConfMeiosPagamento, "Config. de Meios de Pagto zeradas"},
      {m_bZeraConfTotalizadoresNF, "Config. de Tot. N\xE3o-Fiscais zeradas"},
      {m_bZeraConfRelGerenciais, "Config. de Rel. Gerenciais zeradas"},
  };
  d->CenterAlign();
  d->HorizontalRule();
  for (const auto& l : lines) {
    if (l.flag != 1) continue;
    // The feed comes before the line, so the feed after the loop ends whichever line was last.
    // With no flag at 1, that feed is all that stands between the two rules.
    d->NewLine(1);
    d->Print("%s", l.line);
  }
  d->NewLine(1);
  d->HorizontalRule();
  d->NewLine(10);
  d->WaitPrinting();
  return 1;
}

BOOL CmdProgramaPrioridadeImpressora::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr) return 1;
  // This call changes the device, not just the paper: it sets the priority before the first line,
  // so the receipt itself prints under it. A change to the receipt's text must not drop it.
  d->SetPrinterPriority(m_Priority);
  d->NewLine(1);
  d->CenterAlign();
  d->Print("%s", kPriorityRule);
  d->NewLine(3);
  d->Print("Prioridade programada para %s", PriorityName(m_Priority));
  d->NewLine(3);
  d->Print("%s", kPriorityRule);
  d->LeftAlign();
  d->NewLine(kConfirmationFeeds);
  d->WaitPrinting();
  return 1;
}

BOOL CmdProgramaCorte::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  d->CenterAlign();
  d->Print(m_TipoCorte == 0   ? "CORTE PARCIAL HABILITADO.\n"
           : m_TipoCorte == 1 ? "CORTE TOTAL HABILITADO.\n"
                              : "CORTE DESABILITADO.\n");
  d->NewLine(kCutterFeeds);
  // Other instance types print the text but leave the blade alone, so a replayed command does not
  // cut the paper it is printed on.
  if (m_eInstanceType == IT_EXEC_NORMAL) ConfiguredCut(d);
  d->WaitPrinting();
  return 1;
}

BOOL CmdProgramaCortePaperBack::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  d->CenterAlign();
  // Reads the stored setting, unlike CmdProgramaCorte, whose text follows the command's own field;
  // any value but 1 prints as disabled.
  d->Print(nvramConfig.GetPaperBackConfig() == 1
               ? "RETORNO DO PAPEL AP\xD3S CORTE TOTAL HABILITADO.\n"
               : "RETORNO DO PAPEL AP\xD3S CORTE TOTAL DESABILITADO.\n");
  d->NewLine(kCutterFeeds);
  if (m_eInstanceType == IT_EXEC_NORMAL) ConfiguredCut(d);
  d->WaitPrinting();
  return 1;
}

// Only a live test waits between its cuts: a replayed one takes its count
// and wait from the journal, and one record could stall a report for hours.
BOOL CmdTesteDeGuilhotina::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || m_eInstanceType == IT_REIMPRESSAO) return 1;
  const bool live = m_eInstanceType == IT_EXEC_NORMAL;
  d->CenterAlign();
  // With 3 repetitions of type 0 the heading prints once, followed by three rounds of 7 feeds and,
  // when live, three cuts. A count of 0 or less prints no text at all.
  for (int i = 0; i < m_Repeticoes; ++i) {
    if (m_TipoCorteTeste == 0) {
      if (i == 0) d->Print("TESTE EM CORTE PARCIAL.\n");
    } else if (m_TipoCorteTeste == 1) {
      if (i == 0) d->Print("TESTE EM CORTE TOTAL.\n");
    } else {
      d->Print("OP\xC7\xC3O INV\xC1LIDA.\n");
    }
    d->NewLine(kCutterFeeds);
    if (live) {
      d->PaperCut(static_cast<PrinterDevice::EPaperCutType>(m_TipoCorteTeste), 0);
      // The comparison must stay ahead of the cast: a wait of -1 turned into a 32-bit unsigned
      // would become 4294967295.
      if (m_WaitMiliSeconds > 0) Sleep(static_cast<unsigned>(m_WaitMiliSeconds));
    }
  }
  d->WaitPrinting();
  return 1;
}

BOOL CmdProgramaLogomarca::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || m_eInstanceType == IT_DLL) return 1;
  // 1 confirms the stored logo, 0 shows the one just uploaded and waits for a confirming command,
  // and anything else returns 0 without printing.
  if (m_iLogoCommand == 1) {
    Bitmap* logo = GetLogomarcaHeader();
    if (logo == nullptr) {
      d->Print("Erro na impress\xE3o.");
      d->WaitPrinting();
      return 0;
    }
    d->CenterAlign();
    d->NewLine(1);
    d->PrintBitmap(logo);
    d->NewLine(1);
    d->Print("LOGOMARCA GRAVADA COM SUCESSO.");
    d->NewLine(kConfirmationFeeds);
    d->WaitPrinting();
    return 1;
  }
  if (m_iLogoCommand != 0) return 0;
  // Only the last packet of an upload prints: of 5, packets 1 to 4 return here with success and no
  // output.
  if (m_eInstanceType == IT_REIMPRESSAO || m_iPacketNumber != m_iPacketQtd) return 1;
  Bitmap received;
  UploadBuffer* upload = UploadBuffer::getInstance();
  if (upload != nullptr) {
    // WrapUploadedLogo hands SetBitmap a pointer into this buffer, so the upload must stay in
    // place until PrintBitmap below is done.
    WrapUploadedLogo(upload->GetBufferData(), upload->GetBufferSize(), &received);
  }
  d->CenterAlign();
  d->NewLine(1);
  d->PrintBitmap(&received);
  d->NewLine(1);
  d->Print("LOGOMARCA RECEBIDA.");
  d->NewLine(1);
  d->Print("Para confirmar, envie comando de grava\xE7\xE3o.");
  d->NewLine(kConfirmationFeeds);
  d->WaitPrinting();
  return 1;
}

BOOL CmdProgramaCabecalho::Print() {
  PrinterDevice* d = m_PrinterDevice;
  if (d == nullptr || m_eInstanceType == IT_DLL) return 1;
  // Command 0 previews the layout in m_iTipoCabecalho and asks for a confirming command; command 1
  // prints the header through PrintHeader, whose result chooses the message.
  if (m_iCommand == 0) {
    const int logo_valid = PrintCabecalho(static_cast<ETipoDeCabecalho>(m_iTipoCabecalho), IMPRESSAO);
    d->NewLine(1);
    d->CenterAlign();
    switch (m_iTipoCabecalho) {
      case LOGOMARCA_CENTRALIZADA: d->Print("CABE\xC7" "ALHO COM LOGOMARCA, CENTRALIZADO."); break;
      case SEM_LOGOMARCA: d->Print("CABE\xC7" "ALHO SEM LOGOMARCA, CENTRALIZADO."); break;
      case LOGOMARCA_ESQUERDA: d->Print("CABE\xC7" "ALHO COM LOGOMARCA \xC0 ESQUERDA."); break;
      default: return 0;
    }
    // The layout without a logo skips the warning, since a missing logo does not matter there.
    if (m_iTipoCabecalho != SEM_LOGOMARCA && logo_valid == 0) {
      d->NewLine(1);
      d->Print("ATEN\xC7\xC3O! Logomarca inexistente ou com problemas.");
    }
    d->NewLine(1);
    d->NewLine(1);
    d->Print("Para confirmar, envie comando de grava\xE7\xE3o.");
  } else if (m_iCommand == 1) {
    const int saved = PrintHeader(IMPRESSAO);
    d->CenterAlign();
    d->NewLine(1);
    d->Print(saved ? "LEIAUTE DE CABE\xC7" "ALHO SALVO COM SUCESSO."
                   : "LEIAUTE INV\xC1LIDO! LOGOMARCA SER\xC1 IGNORADA.");
  } else {
    return 0;
  }
  d->NewLine(kConfirmationFeeds);
  d->WaitPrinting();
  return 1;
}

// Reads two decimal numbers, then gives the rest to the bitmap. "384 120 " yields width 384,
// height 120 and pos 8, where the pixel bits start. A malformed heading or too few bytes returns 0
// before the bitmap is touched; 1 means the bitmap reports itself valid.
int WrapUploadedLogo(const unsigned char* data, int size, Bitmap* bitmap) {
  if (data == nullptr || size <= 0 || bitmap == nullptr) return 0;
  // "width height " and then the pixel bits.
  int fields[2] = {0, 0};
  int pos = 0;
  for (int f = 0; f < 2; ++f) {
    int digits = 0;
    // Six digits cap a number at 999999, so the int cannot overflow; a seventh is left in place
    // and fails the test for a space. The bound on `pos` comes first, so nothing past the end is
    // read.
    while (pos < size && data[pos] >= '0' && data[pos] <= '9' && digits < 6) {
      fields[f] = fields[f] * 10 + (data[pos] - '0');
      ++pos;
      ++digits;
    }
    // The second number needs its space too, because that space marks where the bits begin; digits
    // that run to the end of the data fail here.
    if (digits == 0 || pos >= size || data[pos] != ' ') return 0;
    ++pos;
  }
  const int64_t needed = Bitmap::ByteCount(fields[0], fields[1]);
  // The byte count is compared with what is left after the heading, not with the whole upload, so
  // a short upload is refused. Extra bytes at the end are accepted.
  if (fields[0] <= 0 || fields[1] <= 0 || needed <= 0 || needed > size - pos) return 0;
  bitmap->SetBitmap(fields[0], fields[1], const_cast<unsigned char*>(data + pos));
  return bitmap->IsValid() ? 1 : 0;
}

// Commands without a document of their own.
#define PRINTS_NOTHING(Class) \
  BOOL Class::Print() { return 1; }
// Each line defines a Print() that returns 1, the same answer a receipt gives without a device. A
// command that gains a receipt must leave this list, or its Print() would be defined twice.
PRINTS_NOTHING(CmdInterrompeLeituras)
PRINTS_NOTHING(CmdCapturaEletronicaDados)
PRINTS_NOTHING(CmdEntradaMIL)
PRINTS_NOTHING(CmdSaidaMIL)
PRINTS_NOTHING(CmdSaidaMIT)
PRINTS_NOTHING(CmdDownloadSB)
PRINTS_NOTHING(CmdDownloadMF)
PRINTS_NOTHING(CmdDownloadMFD)
PRINTS_NOTHING(CmdDownloadTDM)
PRINTS_NOTHING(CmdPesquisaVersaoCmds)
PRINTS_NOTHING(CmdIdentificacaoConsumidorRodape)
PRINTS_NOTHING(CmdLeituraCupomFiscalXML)
PRINTS_NOTHING(CmdProgramaCodificacaoGT)
PRINTS_NOTHING(CmdEntradaMBD)
PRINTS_NOTHING(CmdEntradaMBDInterno)
PRINTS_NOTHING(CmdEntradaMIT)
PRINTS_NOTHING(CmdEntradaMITInterno)
PRINTS_NOTHING(CmdRecuperaFiscalDataInterno)
PRINTS_NOTHING(CmdConfiguraPlacaCom)
PRINTS_NOTHING(CmdGravaDadosReimpressaoInterno)
PRINTS_NOTHING(CmdAtualizaMesAnoAtual)
PRINTS_NOTHING(CmdPhysDownload)
PRINTS_NOTHING(CmdTestMfMfdReadWrite)
PRINTS_NOTHING(CmdGravaAssinaturaCfeInterno)
PRINTS_NOTHING(CmdRetornaChaveDeBusca)
PRINTS_NOTHING(CmdRetornaUFAliquota)
#undef PRINTS_NOTHING

// Maintenance commands that print nothing and succeed.
#define PRINTS_NOTHING_NO_ERROR(Class) \
  BOOL Class::Print() {                \
    m_eError = ERR_NO_ERROR;           \
    return 1;                          \
  }
PRINTS_NOTHING_NO_ERROR(CmdAcionaPreenchimentoMF_MFD)
PRINTS_NOTHING_NO_ERROR(CmdSetaTempoOperacional)
PRINTS_NOTHING_NO_ERROR(CmdStatusFabricante)
#undef PRINTS_NOTHING_NO_ERROR
