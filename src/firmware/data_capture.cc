// The electronic data-capture reply: one item or one table of the printer's
// fiscal state as text, each field followed by '|', in one package (group
// 20 with index 0 and the maker's logo span several, fetched by status
// polls). Groups 1 to 25 are here; the maker's group 99 is in
// data_capture_maker.cc.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "commands/fiscal_commands.h"
#include "firmware/data_capture.h"
#include "firmware/reply_texts.h"
#include "fiscaldata/dados_contribuinte.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"
#include "foundation/util.h"
#include "modes/mode_record.h"
#include "platform/services/signature.h"
#include "printer/printer_device.h"
#include "storage/mf_public_keys.h"
#include "storage/mf_registers.h"
#include "storage/mf_settings_registers.h"

namespace {

// The groups (EGruposRetorno) that have steps of their own.
enum {
  GRUPO_CONTADORES_FIXOS = 1,
  GRUPO_CONTADORES_RG = 2,
  GRUPO_CONTADOR_TOTALIZADOR_NF = 3,
  GRUPO_TOTALIZADORES_GERAIS = 4,
  GRUPO_TOTALIZADORES_ICMS_ISS = 5,
  GRUPO_TOTALIZADORES_FIN = 6,
  GRUPO_TOTALIZADORES_MEIOS_PAGAMENTO = 7,
  GRUPO_STATUS_MOVIMENTO = 8,
  GRUPO_RELOGIO = 9,
  GRUPO_TEMPO_EMITINDO_OPERACIONAL = 10,
  GRUPO_TABELA_ALIQUOTAS = 11,
  GRUPO_TABELA_OPERACOES_NF = 12,
  GRUPO_TABELA_RG = 13,
  GRUPO_TABELA_MEIOS_PAGAMENTO = 14,
  GRUPO_PARAMETROS = 15,
  GRUPO_STATUS = 16,
  GRUPO_DADOS_RZ_MF = 17,
  GRUPO_TABELA_ECF_REDE = 18,
  GRUPO_CONFIGURACAO_ACESSO_REMOTO = 19,
  GRUPO_CHAVE_PUBLICA = 20,
  GRUPO_PARAMETROS_ADICIONAIS = 21,
  // FillReply tests groups 22 to 25 as one range, so only the two ends of that range have a name
  // here.
  GRUPO_PARAMETROS_SERVICO_TRANSPORTE = 22,
  GRUPO_TOTALIZADORES_FIN_PRESTADORES_SERVICO = 25,
  GRUPO_RETORNO_FABRICANTE = 99,
};

// Non-fiscal totalizers of accounting base 1, and the programmable
// totalizers of accounting base 0 (30 per tax base, ICMS then ISS).
constexpr int kTotalizadoresNF = 39;
// TotalizadoresTributados splits an entry with / 30 and % 30, so this bound keeps the base at 0 or
// 1.
constexpr int kTotalizadoresTributados = 60;
// The number of the last key in a group 20 walk. FillReply marks that package as the last one, and
// AppendChave has a case for each number from 1 up to it.
constexpr int kChaves = 5;

// The accented letters are single bytes written as hexadecimal escapes. Such an escape takes in
// every hexadecimal digit that follows it, so the literal is split after \xF5: joined, the 'e' of
// "es" would become part of the escape.
const char kErroRegistroZ[] =
    "Erro: N\xE3o foi poss\xEDvel recuperar as Informa\xE7\xF5" "es da MF!|";
// Split after \xFA for the same reason, since 'b' is a hexadecimal digit too.
const char kErroChave[] = "Erro, N\xE3o foi poss\xEDvel recuperar a Chave P\xFA" "blica!|";
// Unlike the error texts above, this one has no '|' at its end, so the reply for groups 22 to 25
// is a bare sentence and not a terminated field.
const char kSemFuncionalidade[] = "Este produto n\xE3o possui esta funcionalidade!";
const char kEnderecoNaoGravado[] = "N\xE3o foi gravado|";
const char kEnderecoIlegivel[] = "N\xE3o foi poss\xEDvel ler o endere\xE7o|";

// The key this project generated for the printer's own key 1 of group 20.
const DataCaptureKey kDefaultKey = {
    {0xC3, 0x87, 0x2F, 0x12, 0x2A, 0x38, 0x03, 0x90, 0x76, 0x99, 0xB9, 0x48, 0x76, 0x66, 0x03,
     0x73, 0x25, 0x29, 0x13, 0xDF, 0xE6, 0xF3, 0xEA, 0xCB, 0x2B, 0xCF, 0x53, 0x95, 0xA0, 0xBA,
     0x64, 0x4D, 0x2D, 0xE7, 0x31, 0xF1, 0x1B, 0x53, 0xB6, 0x10, 0x3D, 0x9E, 0xF3, 0x5A, 0x91,
     0xB5, 0x8E, 0xD2, 0xDA, 0x75, 0x50, 0xDF, 0xF4, 0x45, 0x7D, 0x6A, 0xBF, 0x26, 0x60, 0xE2,
     0xD7, 0xFE, 0x2F, 0x90, 0xA2, 0x8E, 0x66, 0x2D, 0x51, 0x0F, 0xB7, 0x0D, 0x4D, 0x3A, 0x69,
     0xC0, 0x2F, 0x2C, 0x66, 0x9D, 0x61, 0x07, 0x4D, 0xDC, 0xAD, 0x57, 0x18, 0x34, 0x1F, 0x11,
     0x9D, 0x85, 0x29, 0x47, 0x0D, 0x9A, 0xFB, 0xE6, 0x07, 0x46, 0x03, 0x56, 0x28, 0x1D, 0x3F,
     0x16, 0xD7, 0xC7, 0x92, 0x71, 0xEA, 0xEF, 0x7D, 0x6F, 0x4B, 0x7C, 0x6C, 0x32, 0xEB, 0xD8,
     0x39, 0x99, 0x81, 0x90, 0x22, 0x43, 0x90, 0xF1},
    65537};

// The key in force, which AppendChave reads for key 1 without taking a lock of its own.
DataCaptureKey capture_key = kDefaultKey;

// Appends to the reply's terminated text; an entry that does not fit
// whole is left out.
#define APPEND(reply, ...) AppendBounded((reply)->m_Data, static_cast<int>((reply)->m_Length), __VA_ARGS__)

// The size of buf is not passed on, so the caller must bring enough room; the callers in this
// namespace use 40 characters. The buffer has to live until the append that prints it has run.
const char* Money(const Financial& value, char* buf) { return MoneyText(value, buf); }

// Visits the entries of a list group: every entry from `first` to `last`
// for index 0, otherwise entry `index` alone.
template <class Visit>
void WalkEntries(int index, int first, int last, Visit visit) {
  // A nonzero index reaches the visitor as it is, without a comparison with first or last. Range
  // tests are the visitor's own, such as the default cases in TotalizadoresGerais and Parametros.
  if (index != 0) {
    visit(index);
    return;
  }
  // When last is 0, as with a table that has no slots, nothing is visited and the reply's text
  // stays as it was.
  for (int entry = first; entry <= last; ++entry) visit(entry);
}

// Entries 6, 12, 13, 16 and 17 have no source here and add nothing. The host can still tell the
// others apart, because each value is preceded by its entry number.
void Contadores(FiscalDataController* fd, int index, PRN_BUFFER* reply) {
  // The format receives two ints, the entry and then the counter. Its width pads with zeros but
  // does not cut a longer number: a COO of 42 gives "1|000000042|".
  struct Row {
    int entry;
    FISCALDATA_COUNTER_INDEX counter;
    const char* format;
  };
  static const Row kRows[] = {
      {1, COUNTER_COO, "%d|%09d|"}, {2, COUNTER_GNF, "%d|%09d|"},  {3, COUNTER_CRO, "%d|%03d|"},
      {4, COUNTER_CRZ, "%d|%04d|"}, {5, COUNTER_CCF, "%d|%09d|"},  {7, COUNTER_CFD, "%d|%06d|"},
      {8, COUNTER_CDC, "%d|%04d|"}, {9, COUNTER_GRG, "%d|%09d|"},  {10, COUNTER_NFC, "%d|%04d|"},
      {11, COUNTER_CFC, "%d|%04d|"}, {14, COUNTER_NCN, "%d|%04d|"},
  };
  WalkEntries(index, 1, 17, [&](int entry) {
    // Entry 15 is the number of Z reductions left, which comes from a call of its own and not from
    // a counter, so it cannot be a row of the table.
    if (entry == 15) {
      APPEND(reply, "%d|%04d|", entry, fd->Info_GetRZRestantes());
      return;
    }
    for (const Row& row : kRows) {
      if (row.entry == entry) APPEND(reply, row.format, entry, fd->Contador_Get(row.counter));
    }
  });
}

void ContadoresRG(FiscalDataController* fd, int index, PRN_BUFFER* reply) {
  WalkEntries(index, 1, fd->BaseRelGerencial_GetNumeroRGProgramados(), [&](int entry) {
    // Only type 1 is listed here, while TabelaRG lists any nonzero type, so a report type can
    // appear in group 13 and be absent from group 2. Entries count from 1 and the controller's
    // slots from 0, hence entry - 1.
    if (fd->BaseRelGerencial_GetTipoRGProgramado(entry - 1) != 1) return;
    APPEND(reply, "%d|%04d|", entry, fd->BaseRelGerencial_GetContador(entry - 1));
  });
}

void ContadorTotalizadorNF(FiscalDataController* fd, int index, PRN_BUFFER* reply) {
  WalkEntries(index, 1, kTotalizadoresNF, [&](int entry) {
    // Unprogrammed totalizers leave a gap in the numbering and not an empty field: with only 1 and
    // 3 programmed, the reply holds entries 1 and 3.
    if (fd->Totalizador_GetTotNFProgramado(1, entry - 1) <= 0) return;
    char money[40];
    APPEND(reply, "%d|%04d|%s|", entry, fd->Totalizador_GetCON(1, entry - 1),
           Money(fd->Totalizador_GetTotalNF(1, entry - 1), money));
  });
}

void TotalizadoresGerais(FiscalDataController* fd, int index, PRN_BUFFER* reply) {
  WalkEntries(index, 1, 9, [&](int entry) {
    Financial value;
    // The order is part of the reply format and is not grouped by kind of sum: entries 3 and 4 use
    // second argument 0, 5 and 6 repeat them with 1, and 8 and 9 do the same for the Acr sums.
    switch (entry) {
      case 1: value = fd->Totalizador_GetGT(); break;
      case 2: value = fd->Totalizador_GetVB(0); break;
      case 3: value = fd->Totalizador_GetSoma_Tot_Canc(0, 0); break;
      case 4: value = fd->Totalizador_GetSoma_Tot_Desc(0, 0); break;
      case 5: value = fd->Totalizador_GetSoma_Tot_Canc(0, 1); break;
      case 6: value = fd->Totalizador_GetSoma_Tot_Desc(0, 1); break;
      case 7: value = fd->Totalizador_GetSoma_Tot_VL(0, 0); break;
      case 8: value = fd->Totalizador_GetSoma_Tot_Acr(0, 0); break;
      case 9: value = fd->Totalizador_GetSoma_Tot_Acr(0, 1); break;
      // An index outside 1 to 9 leaves the reply empty without setting an error.
      default: return;
    }
    char money[40];
    APPEND(reply, "%d|%s|", entry, Money(value, money));
  });
}

// Groups 5 and 11: entry k is totalizer ((k - 1) mod 30) + 1 of tax base
// (k - 1) / 30 of accounting base 0; with_amount adds its taxed amount.
void TotalizadoresTributados(FiscalDataController* fd, int index, bool with_amount,
                             PRN_BUFFER* reply) {
  WalkEntries(index, 1, kTotalizadoresTributados, [&](int entry) {
    // A single index arrives unchecked from WalkEntries. Entry 61 would select a third base, and a
    // negative entry would give a negative slot number.
    if (entry < 1 || entry > kTotalizadoresTributados) return;
    // Entry 32, for example, gives base 31 / 30 = 1 and slot 31 % 30 = 1, which is printed as
    // "02|S|".
    const int base = (entry - 1) / 30;
    const int number = (entry - 1) % 30;
    if (!fd->Totalizador_GetTotProgramado(0, base, number)) return;
    // The rate is held in hundredths of a percent: 1800 is printed as "18.00" with the amount
    // (group 5) and as "1800" without it (group 11).
    const int perc = fd->Totalizador_GetTotPercTrib(0, base, number);
    const char* letter = base == 0 ? "T" : "S";
    if (with_amount) {
      char money[40];
      APPEND(reply, "%02d|%s|%02d.%02d|%s|", number + 1, letter, perc / 100, perc % 100,
             Money(fd->Totalizador_GetTotTrib(0, base, number), money));
    } else {
      APPEND(reply, "%02d|%s|%02d%02d|", number + 1, letter, perc / 100, perc % 100);
    }
  });
}

void TotalizadoresFin(FiscalDataController* fd, int index, PRN_BUFFER* reply) {
  WalkEntries(index, 1, 3, [&](int entry) {
    // At most six entries of at most 20 characters each.
    char entries[256] = "";
    executa_imposto(fd, entries, entry, 0);
    // The entries gathered for one number go in as a single append, so if the reply has no room
    // for them they are left out together. Nothing gathered means that nothing is added.
    APPEND(reply, "%s", entries);
  });
}

void MeiosPagamento(FiscalDataController* fd, int index, PRN_BUFFER* reply) {
  char money[40];
  // Index 21 names the change total and not a payment slot, so it skips the walk. Index 0 gets
  // both parts, with the change total last.
  if (index != 21) {
    WalkEntries(index, 1, fd->BaseFormasPagamento_GetNumeroDeFormasDePagamento(), [&](int entry) {
      if (!fd->BaseFormasPagamento_GetMeioPagamentoProgramado(entry - 1)) return;
      APPEND(reply, "%d|%s|", entry, Money(fd->BaseFormasPagamento_GetFPTotal(entry - 1), money));
    });
  }
  if (index == 0 || index == 21) {
    APPEND(reply, "21|%s|", Money(fd->BaseFormasPagamento_GetTrocoTotal(), money));
  }
}

void StatusMovimento(FiscalDataController* fd, PRN_BUFFER* reply) {
  // The eight zeros remain when no movement date is set, which the controller shows as a time of 0
  // seconds.
  char date[16] = "00000000";
  const RtcAbsoluteTime movement = fd->Jornada_GetDataMovimento();
  if (movement.Seconds() != 0) movement.ToStrDate("ddmmyyyy", date);
  int status = 0;
  // The reply has three states: 1 for a movement that has begun, 2 for one blocked before or
  // after, and 0 for any other status.
  switch (fd->Jornada_GetStatus()) {
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_INICIADO: status = 1; break;
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO:
    case JORNADA_INICIADA_MOVIMENTO_FISCAL_POS_BLOQUEADO: status = 2; break;
    default: break;
  }
  char money[40];
  reply->m_Data[0] = '\0';
  // The COO field is the one after the counter's value at the start of the day: 120 is reported as
  // 000000121. The amount is entry 1 of group 4 minus its entry 2.
  APPEND(reply, "%s|%d|%09d|%s|", date, status, fd->Jornada_GetCOOInicioJornada() + 1,
         Money(fd->Totalizador_GetGT() - fd->Totalizador_GetVB(0), money));
}

// The slot lists of report types and payment means: an index above the
// slots names the last one.
int ClampToSlots(int index, int slots) { return index > slots ? slots : index; }

void TabelaOperacoesNF(FiscalDataController* fd, int index, PRN_BUFFER* reply) {
  WalkEntries(index, 1, kTotalizadoresNF, [&](int entry) {
    if (fd->Totalizador_GetTotNFProgramado(1, entry - 1) == 0) return;
    // An empty start value makes a name that the getter does not write an empty field, and the
    // zero set in the last byte keeps %s inside the buffer whatever the getter left there.
    char name[1024] = "";
    fd->Totalizador_GetNomeNF(1, entry - 1, name, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    APPEND(reply, "%d|%s|", entry, name);
  });
}

void TabelaRG(FiscalDataController* fd, int index, PRN_BUFFER* reply) {
  const int slots = fd->BaseRelGerencial_GetNumeroRGProgramados();
  // The clamp leaves index 0 alone, so it still lists the whole table. With 5 slots, index 9
  // answers for entry 5; with no slots, a positive index becomes 0 and the walk is empty.
  WalkEntries(ClampToSlots(index, slots), 1, slots, [&](int entry) {
    if (!fd->BaseRelGerencial_GetTipoRGProgramado(entry - 1)) return;
    char name[1024] = "";
    fd->BaseRelGerencial_GetTipoRG(entry - 1, name, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    APPEND(reply, "%d|%s|", entry, name);
  });
}

void TabelaMeiosPagamento(FiscalDataController* fd, int index, PRN_BUFFER* reply) {
  const int slots = fd->BaseFormasPagamento_GetNumeroDeFormasDePagamento();
  // Only this table clamps the index to the slots; group 7 passes it on unchanged for the same
  // payment means.
  WalkEntries(ClampToSlots(index, slots), 1, slots, [&](int entry) {
    if (!fd->BaseFormasPagamento_GetMeioPagamentoProgramado(entry - 1)) return;
    char name[1024] = "";
    fd->BaseFormasPagamento_GetMeioPagamento(entry - 1, name, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    APPEND(reply, "%d|%s|%d|", entry, name,
           fd->BaseFormasPagamento_GetVinculacaoMeioPagamento(entry - 1));
  });
}

// The fields carry no entry number, so with index 0 the host finds them by position. That is why
// entries without data of their own still send a constant: dropping one would shift the fields
// after it.
void Parametros(FiscalDataController* fd, int index, PRN_BUFFER* reply) {
  WalkEntries(index, 1, 25, [&](int entry) {
    char value[1024] = "";
    using Getter = char* (FiscalDataController::*)(char*, int);
    // The getters share one signature, which lets a single call after the switch serve them. Each
    // case that reaches that call has set either getter or fixed, so fixed is not null at the
    // append.
    Getter getter = nullptr;
    const char* fixed = nullptr;
    switch (entry) {
      case 1: getter = &FiscalDataController::DadosECF_GetMarca; break;
      case 2: getter = &FiscalDataController::DadosECF_GetModelo; break;
      case 3: getter = &FiscalDataController::DadosECF_GetTipoECF; break;
      case 4: getter = &FiscalDataController::DadosECF_GetNrFabrECF; break;
      case 5: getter = &FiscalDataController::DadosECF_GetNrOrdemSeq; break;
      case 8: getter = &FiscalDataController::DadosContribuinte_GetCNPJ; break;
      case 9: getter = &FiscalDataController::DadosContribuinte_GetIE; break;
      case 10: getter = &FiscalDataController::DadosContribuinte_GetIM; break;
      case 11: getter = &FiscalDataController::Conf_GetMoeda; break;
      case 12: fixed = "02"; break;
      case 13: fixed = "06"; break;
      case 14: getter = &FiscalDataController::DadosECF_GetVersaoSB; break;
      case 15: getter = &FiscalDataController::DadosContribuinte_GetRazaoSocial; break;
      case 16: getter = &FiscalDataController::DadosContribuinte_GetNomeFantasia; break;
      case 17: getter = &FiscalDataController::DadosContribuinte_GetEndereco; break;
      case 18: getter = &FiscalDataController::CodificacaoGT_GetCodificacaoGT; break;
      case 20: getter = &FiscalDataController::GetVersaoESC_ECF; break;
      case 21:
      case 22: {
        // These two fields come from the taxpayer record and not from a text getter. The record is
        // freed when the visitor returns, after its field has been appended.
        std::unique_ptr<DadosContribuinte> taxpayer(new DadosContribuinte);
        fd->DadosContribuinte_Get(taxpayer.get());
        const char* field = entry == 21 ? taxpayer->getUF() : taxpayer->GetSiglaMun();
        const int width = entry == 21 ? taxpayer->getUF_size() : taxpayer->GetSiglaMun_size();
        // The field may fill its width without a terminator, so the length is bounded by that
        // width: two letters in a field of width 2 are printed whole and nothing behind them is
        // read.
        APPEND(reply, "%.*s|", static_cast<int>(strnlen(field, static_cast<size_t>(width))),
               field);
        // The field is already written; going on to the append below would pass it a null text.
        return;
      }
      case 23: fixed = "0"; break;
      case 24:
      case 25: fixed = "null"; break;
      case 6:
      case 7:
      case 19: fixed = "-------------"; break;
      default: return;
    }
    if (getter != nullptr) {
      (fd->*getter)(value, sizeof(value));
      value[sizeof(value) - 1] = '\0';
      fixed = value;
    }
    APPEND(reply, "%s|", fixed);
  });
}

// The index selects one item and there is no list form: index 0, like any number outside 1 to 5,
// gives an empty reply.
void Status(FiscalDataController* fd, PrinterDevice* device, int index, PRN_BUFFER* reply) {
  // Without a device the status stays zeroed, which reports drawer and cover as 0 but paper as 2,
  // because paperPresent is then not 1.
  PrinterStatus status = {};
  if (device != nullptr) status = device->GetStatus();
  int value = 0;
  switch (index) {
    case 1: value = status.drawerState == 1 ? 1 : 0; break;
    case 2:
      // 2 means no paper, 1 paper near its end and 0 neither. Missing paper is tested first and so
      // hides the near-end sensor.
      value = status.paperPresent != 1 ? 2 : (status.paperNearEnd == 1 ? 1 : 0);
      break;
    case 3: value = status.coverOpen == 1 ? 1 : 0; break;
    case 4:
      switch (GetFiscalMode()) {
        case MODE_MO: value = 0; break;
        case MODE_MIT: value = 1; break;
        case MODE_MIL: value = 2; break;
        case MODE_MBT: value = 3; break;
        case MODE_MBD: value = 4; break;
        case MODE_MNI: value = 5; break;
        case MODE_MPF: value = 7; break;
        // A mode without a case of its own is reported as 6, which is why MODE_MPF has 7.
        default: value = 6; break;
      }
      break;
    case 5: {
      // The stage of an open receipt gives 10 to 13, and 0 stands for no such stage. A non-fiscal
      // receipt adds 10 to it, so a totalized one is 12 when fiscal and 22 when non-fiscal.
      int code = 0;
      switch (fd->Cupom_GetStatusCupomAtual()) {
        case CUPOM_STATUS_ABERTO_SEM_ITENS:
        case CUPOM_STATUS_ABERTO_COM_ITENS: code = 10; break;
        case CUPOM_STATUS_SUBTOTALIZADO: code = 11; break;
        case CUPOM_STATUS_TOTALIZADO: code = 12; break;
        case CUPOM_STATUS_PAGO: code = 13; break;
        default: break;
      }
      const FD_TIPO_CUPOM kind = fd->Cupom_GetTipoCupom();
      if (code != 0 && kind == CUPOM_FISCAL) {
        value = code;
      } else if (code != 0 && kind == COMPROVANTE_NAO_FISCAL) {
        // The flags count only when neither kind of receipt is in one of those stages. The first
        // one set wins, in the order 30, 31, 32; with none set the value stays 0.
        value = code + 10;
      } else if (fd->GetFlag(FLAG_COMP_CRED_DEB_ABERTO)) {
        value = 30;
      } else if (fd->GetFlag(FLAG_EST_CCD_ABERTO)) {
        value = 31;
      } else if (fd->GetFlag(FLAG_RG_ABERTO)) {
        value = 32;
      }
      break;
    }
    default: return;
  }
  APPEND(reply, "%d|", value);
}

// The version of the basic software in force at the Z reduction numbered
// crz: register 0's, replaced by every later register stored before it.
void VersaoSBEmVigor(FiscalDataController* fd, int crz, PRN_BUFFER* reply) {
  MFSoftwareBasico sb;
  // Without register 0 there is no version to start from; the lone '|' keeps the fields after it
  // in place.
  if (fd->SB_MFLoad(&sb, 0) != 0) {
    APPEND(reply, "|");
    return;
  }
  char version[16] = "";
  // The text is copied because the loop loads later registers into the same object.
  snprintf(version, sizeof(version), "%s", sb.Get_VersaoSB());
  const int count = fd->SB_MFGetRegistersCount();
  for (int i = 1; i < count; ++i) {
    // The test is strict: a register stored at CRZ 5 counts from reduction 6 on. With registers at
    // 0, 5 and 9, reduction 7 gets the second one's version. A register that cannot be loaded is
    // passed over and the version found so far stays.
    if (fd->SB_MFLoad(&sb, i) == 0 && sb.Get_CRZ() < crz) {
      snprintf(version, sizeof(version), "%s", sb.Get_VersaoSB());
    }
  }
  APPEND(reply, "%s|", version);
}

void DadosRZ(FiscalDataController* fd, int index, EErrorType* error, PRN_BUFFER* reply) {
  // The error is only recorded here; FillReply still sends a package with the empty text.
  if (index > fd->Contador_Get(COUNTER_CRZ)) {
    *error = ERR_PAR_INVALIDO;
    return;
  }
  // Index 1 is register 0, and index 0 is answered with that register as well. An index beyond the
  // stored registers falls back to the newest: with 10 registers, index 12 gives 11 and then 9.
  int number = index - 1;
  if (number < 0) number = 0;
  const int count = fd->ReducaoZ_MFGetRegistersCount();
  if (number > count - 1) number = count - 1;

  std::unique_ptr<MFReducaoZ> z(new MFReducaoZ);
  int first_coo = 1;
  bool loaded = true;
  // The previous register is loaded first because its final COO, plus one, opens this reduction's
  // range: 250 there gives 251 here. Both loads use the same object, so the value must be taken
  // before the second. Register 0 has no predecessor and starts at 1.
  if (number > 0) {
    if (fd->ReducaoZ_MFLoad(z.get(), number - 1) != 0) {
      loaded = false;
    } else {
      first_coo = z->Get_Contadores(0).Getm_nValue() + 1;
    }
  }
  // If either register is unreadable the text is the whole reply, with none of the usual fields;
  // m_eError is not set.
  if (!loaded || fd->ReducaoZ_MFLoad(z.get(), number) != 0) {
    reply->m_Data[0] = '\0';
    APPEND(reply, "%s", kErroRegistroZ);
    return;
  }

  char date[16];
  char stamp[16];
  z->Get_dataMovimento().timeStamp.ToStrDate("ddmmyyyy", date);
  APPEND(reply, "%d|%s|%s|%d|%d|%d|1|", z->Get_CRZ(), date, StoredMomentText(z->Get_timeStamp(), stamp),
         z->Get_Contadores(2).Getm_nValue(), first_coo, z->Get_Contadores(0).Getm_nValue());
  // These eight amounts are told apart by position alone, so their order is part of the format.
  const Financial sums[] = {
      z->GetTotVB(0),      z->GetTotDesc(0, 0), z->GetTotAcre(0, 0), z->GetTotCanc(0, 0),
      z->GetTotDesc(0, 1), z->GetTotAcre(0, 1), z->GetTotCanc(0, 1),
      z->Get_SomaTotalizadores(0) + z->Get_SomaTotalizadores(1)};
  for (const Financial& sum : sums) {
    char money[40];
    APPEND(reply, "%s|", Money(sum, money));
  }
  // Counted in the loaded register and not in the live controller, so the number is that of the
  // reduction. A register without accounting base 0 counts as 0.
  int programmed = 0;
  const BaseContabil* base = z->Get_BaseContabil(0);
  for (int b = 0; base != nullptr && b < base->GetNumberOfBaseImposto(); ++b) {
    for (int n = 0; n < 30; ++n) {
      const Totalizador* tot = base->GetTotalizador(b, n);
      if (tot != nullptr && tot->GetProgramado() != 0) ++programmed;
    }
  }
  APPEND(reply, "%d|", programmed);
  char summary[1024] = "";
  BaseImpostoResumoMF(z.get(), summary, sizeof(summary));
  APPEND(reply, "%s", summary);
  // The register's own CRZ is passed and not the index, since the index may have been moved to
  // another register above.
  VersaoSBEmVigor(fd, z->Get_CRZ(), reply);
  // The taxpayer's numbers come from the live controller, so an old reduction is reported with
  // today's values.
  char cnpj[300] = "", ie[300] = "", im[300] = "";
  fd->DadosContribuinte_GetCNPJ(cnpj, sizeof(cnpj));
  fd->DadosContribuinte_GetIE(ie, sizeof(ie));
  fd->DadosContribuinte_GetIM(im, sizeof(im));
  cnpj[sizeof(cnpj) - 1] = ie[sizeof(ie) - 1] = im[sizeof(im) - 1] = '\0';
  APPEND(reply, "%s|%s|%s|", cnpj, ie, im);
}

// Key `number` (1 to 5) appended to the reply; false when it cannot be had.
bool AppendChave(FiscalDataController* fd, int number, PRN_BUFFER* reply) {
  // A false result covers both a key that could not be fetched and one that did not fit, since the
  // append's own result is returned. FillReply then sends the error text instead.
  switch (number) {
    case 1: {
      // Two digits for each of the 128 bytes and the terminator, 257 in all.
      char modulus[2 * sizeof(capture_key.modulus) + 1];
      if (Util::Bin2Hex(capture_key.modulus, sizeof(capture_key.modulus), modulus,
                        sizeof(modulus)) <= 0) {
        return false;
      }
      // The exponent is padded to 16 digits: 65537 becomes 0000000000010001.
      return APPEND(reply, "%s|%016" PRIX64 "|", modulus, capture_key.exponent);
    }
    case 2:
    case 3: {
      const int count = fd->PublicKeys_MFGetRegistersCount();
      MFPublicKeys keys;
      // Keys 2 and 3 are taken from the newest register only; there is no search through older
      // ones.
      if (count <= 0 || fd->PublicKeys_MFLoad(&keys, count - 1) != 0) return false;
      const t_public_keys& k = keys.m_public_keys;
      const unsigned char* modulus = number == 2 ? k.File_Key.Modulo : k.Doc_Key.Modulo;
      const unsigned char* exponent = number == 2 ? k.File_Key.Expoente : k.Doc_Key.Expoente;
      // The sizes come from the arrays themselves, because the pointers above no longer carry
      // them. The bytes are already text and are copied up to a zero or the full size.
      const size_t modulus_size = number == 2 ? sizeof(k.File_Key.Modulo) : sizeof(k.Doc_Key.Modulo);
      const size_t exponent_size =
          number == 2 ? sizeof(k.File_Key.Expoente) : sizeof(k.Doc_Key.Expoente);
      const char* m = reinterpret_cast<const char*>(modulus);
      const char* e = reinterpret_cast<const char*>(exponent);
      return APPEND(reply, "%.*s|%.*s|", static_cast<int>(strnlen(m, modulus_size)), m,
                    static_cast<int>(strnlen(e, exponent_size)), e);
    }
    case 4: {
      char keys[5 * SIGNATURE_KEY_TEXT_SIZE + 1] = "";
      if (!CSignature::Export_Fisco_Key(keys)) return false;
      keys[sizeof(keys) - 1] = '\0';
      // The exported text goes in as it is; no '|' is added here, nor for key 5.
      return APPEND(reply, "%s", keys);
    }
    case 5: {
      char key[SIGNATURE_KEY_TEXT_SIZE + 1] = "";
      if (!CSignature::Export_MIL_MIT_Key(key)) return false;
      key[sizeof(key) - 1] = '\0';
      return APPEND(reply, "%s", key);
    }
    default:
      return false;
  }
}

// This serves group 21; FillReply leaves group 19 without any fields.
void AcessoRemoto(FiscalDataController* fd, int index, PRN_BUFFER* reply) {
  WalkEntries(index, 1, 2, [&](int entry) {
    if (entry == 1) {
      APPEND(reply, "%d|", static_cast<int>(fd->Contador_QtMaximaDocCOOsRestantes()));
      return;
    }
    if (entry != 2) return;
    // Registers are only added to, so the last one holds the address in force. None at all and one
    // that cannot be read have separate texts.
    const int count = fd->Fisco_MFGetRegistersCount();
    if (count <= 0) {
      APPEND(reply, "%s", kEnderecoNaoGravado);
      return;
    }
    MFFisco fisco;
    if (fd->Fisco_MFLoad(&fisco, count - 1) != 0) {
      APPEND(reply, "%s", kEnderecoIlegivel);
      return;
    }
    const char* url = fisco.getUrlEnderecoEletronico();
    // The address within 1026 bytes with its '|'.
    APPEND(reply, "%.*s|", static_cast<int>(strnlen(url, 1024)), url);
  });
}

}  // namespace

void SetDataCaptureKey(const DataCaptureKey* key) { capture_key = key != nullptr ? *key : kDefaultKey; }

const DataCaptureKey& DefaultDataCaptureKey() { return kDefaultKey; }

// Returns 1 once a package has been filled, which includes an empty one for an error, and 0 when
// none has: no memory for the text, or the maker's group gave up.
BOOL CmdCapturaEletronicaDados::FillReply(BYTE spr) {
  // Taken before anything else, because group 10 measures the operating time up to this moment.
  m_dtExecStart.GetCurrentDateTime();
  // Without a controller there are no values to report.
  if (m_eError == ERR_NO_ERROR && FDController == nullptr) m_eError = ERR_UNKNOWN;
  if (m_eError != ERR_NO_ERROR) {
    FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
    return 1;
  }
  ReplyText text;
  if (!text.ok()) {
    m_eError = ERR_UNKNOWN;
    return 0;
  }
  PRN_BUFFER* reply = text.buffer();
  // While the text is built, m_Length is the capacity that APPEND checks against. The length to
  // send is kept apart in the local variable.
  reply->m_Length = kReplyTextSize;
  reply->m_Data[0] = '\0';
  // A negative value means that the text is measured after the switch. Only the logo sets it, as
  // its bytes may contain zeros.
  int length = -1;  // the text's own
  int last = 1;
  FiscalDataController* fd = FDController;

  switch (m_iGrupo) {
    case GRUPO_CONTADORES_FIXOS: Contadores(fd, m_iIndice, reply); break;
    case GRUPO_CONTADORES_RG: ContadoresRG(fd, m_iIndice, reply); break;
    case GRUPO_CONTADOR_TOTALIZADOR_NF: ContadorTotalizadorNF(fd, m_iIndice, reply); break;
    case GRUPO_TOTALIZADORES_GERAIS: TotalizadoresGerais(fd, m_iIndice, reply); break;
    case GRUPO_TOTALIZADORES_ICMS_ISS: TotalizadoresTributados(fd, m_iIndice, true, reply); break;
    case GRUPO_TOTALIZADORES_FIN: TotalizadoresFin(fd, m_iIndice, reply); break;
    case GRUPO_TOTALIZADORES_MEIOS_PAGAMENTO: MeiosPagamento(fd, m_iIndice, reply); break;
    case GRUPO_STATUS_MOVIMENTO: StatusMovimento(fd, reply); break;
    case GRUPO_RELOGIO: {
      RtcAbsoluteTime now;
      now.GetCurrentDateTime();
      char stamp[16];
      reply->m_Data[0] = '\0';
      APPEND(reply, "%s|", now.ToStrDateTimeSummerFlag(stamp));
      break;
    }
    case GRUPO_TEMPO_EMITINDO_OPERACIONAL: {
      RtcRelativeTime emitting = fd->Jornada_GetTempoEmitindoDocFiscal();
      RtcRelativeTime operating = fd->Jornada_GetTempoOperacional(m_dtExecStart);
      // Hours of a 32-bit count of seconds need at most 7 digits.
      char emitting_text[24];
      char operating_text[24];
      RelTime2str(&emitting, emitting_text);
      RelTime2str(&operating, operating_text);
      reply->m_Data[0] = '\0';
      APPEND(reply, "%s|%s|", emitting_text, operating_text);
      break;
    }
    case GRUPO_TABELA_ALIQUOTAS: TotalizadoresTributados(fd, m_iIndice, false, reply); break;
    case GRUPO_TABELA_OPERACOES_NF: TabelaOperacoesNF(fd, m_iIndice, reply); break;
    case GRUPO_TABELA_RG: TabelaRG(fd, m_iIndice, reply); break;
    case GRUPO_TABELA_MEIOS_PAGAMENTO: TabelaMeiosPagamento(fd, m_iIndice, reply); break;
    case GRUPO_PARAMETROS: Parametros(fd, m_iIndice, reply); break;
    case GRUPO_STATUS: Status(fd, m_PrinterDevice, m_iIndice, reply); break;
    case GRUPO_DADOS_RZ_MF: DadosRZ(fd, m_iIndice, &m_eError, reply); break;
    // Known groups without data: an empty reply and no error, unlike an unknown group.
    case GRUPO_TABELA_ECF_REDE:
    case GRUPO_CONFIGURACAO_ACESSO_REMOTO:
      break;
    case GRUPO_CHAVE_PUBLICA:
      if (m_iIndice == 0) {
        // A new request walks from key 1; each poll sends the next key, and
        // after key 5 a further poll repeats it.
        if (spr == 0) m_iChave = 0;
        // A walk sends key 1 for spr 0 and then 2, 3, 4 and 5 for the polls; the last flag goes up
        // with key 5.
        ++m_iChave;
        last = m_iChave >= kChaves ? 1 : 0;
      } else {
        m_iChave = m_iIndice;
      }
      if (!AppendChave(fd, m_iChave, reply)) {
        // Clears whatever part of the key was written, so that the error text stands alone. It
        // also ends the sequence.
        reply->m_Data[0] = '\0';
        APPEND(reply, "%s", kErroChave);
        last = 1;
      }
      // Stepping back to 4 makes the increment of the next poll arrive at 5 again.
      if (m_iIndice == 0 && m_iChave >= kChaves) m_iChave = kChaves - 1;
      break;
    case GRUPO_PARAMETROS_ADICIONAIS: AcessoRemoto(fd, m_iIndice, reply); break;
    case GRUPO_RETORNO_FABRICANTE:
      // A 0 here ends the call before any package is filled.
      if (FillReplyFabricante(spr, reply, &length, &last) == 0) return 0;
      break;
    default:
      if (m_iGrupo >= GRUPO_PARAMETROS_SERVICO_TRANSPORTE &&
          m_iGrupo <= GRUPO_TOTALIZADORES_FIN_PRESTADORES_SERVICO) {
        APPEND(reply, "%s", kSemFuncionalidade);
        break;
      }
      m_eError = ERR_COMANDO_NAO_IMPLEMENTADO;
      FillReplyProtocolBuffer(m_eCmdType, spr, 0, nullptr, 1);
      return 1;
  }
  if (length < 0) length = static_cast<int>(strnlen(reply->m_Data, kReplyTextSize));
  FillReplyProtocolBuffer(m_eCmdType, spr, length, reinterpret_cast<BYTE*>(reply->m_Data), last);
  return 1;
}
