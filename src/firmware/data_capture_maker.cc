// The maker's group of the data-capture reply: memory use, device and
// configuration data, the receipt in progress, the fiscal flag bytes, the
// communication board's answers, the header logo and the default CF-e item
// parameters. One item per request, chosen by the index; only the logo
// spans several packages.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "commands/fiscal_commands.h"
#include "firmware/data_capture.h"
#include "firmware/reply_texts.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"
#include "foundation/util.h"
#include "mode_manager/mode_manager.h"
#include "platform/devices/hardware.h"
#include "platform/devices/mffs.h"
#include "platform/os/kernel.h"
#include "platform/services/firmware_services.h"
#include "platform/services/nvram_config.h"
#include "platform/services/signature.h"
#include "printer/bitmap.h"
#include "print_engine/executer.h"
#include "printer/printer_device.h"
#include "storage/logger_service.h"
#include "storage/mf_registers.h"
#include "storage/mf_settings_registers.h"

namespace {

// The items (EGrupoRetornoFabricante) after the index is mapped.
enum {
  // Some numbers are reached by mapping as well: MapMakerIndex turns 8 and 50 to 59 into 30, and
  // 10000 to 19999 into 11, before the switch in FillReplyFabricante sees them.
  RETORNO_FABRICANTE_MFD_LIVRE = 1,
  RETORNO_FABRICANTE_STATUS_FABRICANTE = 2,
  RETORNO_FABRICANTE_DATA_ULTIMO_COMANDO = 3,
  RETORNO_FABRICANTE_CRYPTOCHIP = 4,
  RETORNO_FABRICANTE_LOJA = 5,
  RETORNO_FABRICANTE_TEMPO_RESTANTE_RG = 6,
  RETORNO_FABRICANTE_CONFIG_CORTE = 7,
  RETORNO_FABRICANTE_MAC_ADDRESS = 8,
  RETORNO_FABRICANTE_CONTADOR_LINHAS_POUCO_PAPEL = 9,
  RETORNO_FABRICANTE_FLAGS_FISCAIS = 10,
  RETORNO_FABRICANTE_GT_RZ = 11,
  RETORNO_FABRICANTE_CONTADOR_CTM = 12,
  RETORNO_FABRICANTE_TEMPO_RESTANTE_SESSAO_REMOTA = 13,
  RETORNO_FABRICANTE_IDENTIFICACAO = 14,
  RETORNO_FABRICANTE_TOTAL_PAGO = 15,
  RETORNO_FABRICANTE_SUBTOTAL = 16,
  RETORNO_FABRICANTE_TOTAL_PAGAR = 17,
  RETORNO_FABRICANTE_NUM_ULTIMO_ITEM = 18,
  RETORNO_FABRICANTE_PAGTOS_CUPOM = 19,
  RETORNO_FABRICANTE_TIPO_ULT_DOC_IMPRESSO = 20,
  RETORNO_FABRICANTE_BASE_ICMS_CUPOM = 21,
  RETORNO_FABRICANTE_IMPOSTO_ICMS_CUPOM = 22,
  RETORNO_FABRICANTE_BASE_ISS_CUPOM = 23,
  RETORNO_FABRICANTE_IMPOSTO_ISS_CUPOM = 24,
  RETORNO_FABRICANTE_STATUS_CUPOM = 25,
  RETORNO_FABRICANTE_TAMANHO_MF_MFD = 26,
  RETORNO_FABRICANTE_COO_ULTIMO_CF = 27,
  RETORNO_FABRICANTE_COO_ULTIMO_CCD = 28,
  RETORNO_FABRICANTE_TABELA_TOT_NF_COM_TIPO = 29,
  RETORNO_FABRICANTE_PLACA_BASE = 30,
  RETORNO_FABRICANTE_VALOR_PAGO_ULTIMO_CUPOM = 31,
  RETORNO_FABRICANTE_TIMEOUT_RTD = 42,
  RETORNO_FABRICANTE_PRIORIDADE_IMPRESSAO = 43,
  RETORNO_FABRICANTE_CONFIG_PAPER_BACK = 44,
  RETORNO_FABRICANTE_ALINHAMENTO_CABECALHO = 45,
  RETORNO_FABRICANTE_DOWNLOAD_LOGOMARCA = 46,
  RETORNO_FABRICANTE_PAR_DEFAULT_CFE = 47,
  RETORNO_FABRICANTE_INFORMACOES_SB = 48,
  RETORNO_FABRICANTE_IMPRESSAO_DOCS = 49,
  RETORNO_FABRICANTE_MAC = 50,
  RETORNO_FABRICANTE_RESERVADO_COMAPP_10 = 59,
  RETORNO_FABRICANTE_TOTALIZADORES_PARCIAIS = 70,
  RETORNO_VERSAO_BOOTLOADER = 71,
  RETORNO_FABRICANTE_RESERVADO_GT_RZ = 10000,
};

// The communication board's port, its request and the collection limits.
constexpr char kBoardDevice[] = "etp1";
// This is the format string for snprintf; its one %d takes the information number from QueryBoard.
constexpr char kBoardRequest[] = "{\"class\":\"corvella.model.Information\",\"cmd\":%d}";
constexpr int kBoardAnswerSize = 1024;
// With the pause below, a silent board is given up after 50 reads, that is after at least 500 ms.
constexpr int kBoardEmptyReads = 50;
constexpr unsigned kBoardReadPauseMs = 10;

// The logo's first package starts with its height and width, 4 digits each.
constexpr int kLogoHeaderSize = 8;

const CExecuter* capture_engine = nullptr;

// The macro yields the append's result, which AppendPayments uses to stop. It evaluates reply
// twice, so the argument must have no side effects.
#define APPEND(reply, ...) \
  AppendBounded((reply)->m_Data, static_cast<int>((reply)->m_Length), __VA_ARGS__)

// Replaces the reply's text.
#define REPLACE(reply, ...) \
  ((reply)->m_Data[0] = '\0', APPEND(reply, __VA_ARGS__))

void AppendMoney(PRN_BUFFER* reply, const Financial& value) {
  char money[40];
  APPEND(reply, "%s|", MoneyText(value, money));
}

// A share in percent with two decimals, without the host's locale.
void AppendPercent(PRN_BUFFER* reply, double percent) {
  if (!(percent >= 0)) percent = 0;  // also NaN
  // The cap keeps the product within 64 bits, since converting a larger double to an integer is
  // undefined.
  if (percent > 1e9) percent = 1e9;
  // Adding 0.5 before the cut rounds to the nearest hundredth, which works because the value is
  // not negative here: 12.346 becomes 1235 and is printed as "12.35|".
  const int64_t hundredths = static_cast<int64_t>(percent * 100 + 0.5);
  APPEND(reply, "%" PRId64 ".%02d|", hundredths / 100, static_cast<int>(hundredths % 100));
}

// The grand total stored with Z register `number`; 0 for a number below 0
// or a register that cannot be loaded.
Financial GrandTotalOf(FiscalDataController* fd, int number) {
  // AppendGrandTotals asks for register -1 when its own number is 0; the total before the first
  // register is then 0.
  if (number < 0) return Financial();
  std::unique_ptr<MFReducaoZ> z(new MFReducaoZ);
  if (fd->ReducaoZ_MFLoad(z.get(), number) != 0) return Financial();
  const BaseContabil* base = z->Get_BaseContabil(0);
  return base != nullptr ? base->GetFinGT() : Financial();
}

// The identification token: serial|COO enciphered with the driver key, as
// upper-case hexadecimal.
void AppendIdentification(FiscalDataController* fd, PRN_BUFFER* reply) {
  char serial[64] = "";
  fd->DadosECF_GetNrFabrECF(serial, sizeof(serial));
  serial[sizeof(serial) - 1] = '\0';
  char plain[96];
  // Serial ABC and a COO of 42 would give the plain text ABC|000000042.
  snprintf(plain, sizeof(plain), "%s|%09d", serial, fd->Contador_Get(COUNTER_COO));
  std::unique_ptr<char[]> ciphered(new char[kReplyTextSize]);
  // The returned size must be used from here on, as enciphered bytes may include zeros and cannot
  // be measured as text.
  const int size = CSignature::EncryptDLL(plain, static_cast<int>(strlen(plain)), ciphered.get(),
                                          static_cast<int>(kReplyTextSize));
  // Room for the digits of 511 bytes and the terminator.
  char hex[1024];
  if (size <= 0 ||
      Util::Bin2Hex(reinterpret_cast<const unsigned char*>(ciphered.get()), size, hex,
                    sizeof(hex)) <= 0) {
    // A failure in either step is answered with this word in place of the token; no error code is
    // set.
    APPEND(reply, "ERRO|");
    return;
  }
  APPEND(reply, "%s|", hex);
}

// Asks the communication board for its information `parameter` and
// replaces the text with its answer or the step that failed.
void QueryBoard(int parameter, PRN_BUFFER* reply) {
  // Failures are reported as text in the reply and not through m_eError, so the host gets a normal
  // package in each case. From here on, every way out has to close the handle.
  const int handle = dev_open(kBoardDevice, 3);
  if (handle < 0) {
    REPLACE(reply, "ETP OPEN ERROR|");
    return;
  }
  char request[96];
  snprintf(request, sizeof(request), kBoardRequest, parameter);
  if (dev_write(handle, request, static_cast<unsigned>(strlen(request)), 0) <= 0) {
    REPLACE(reply, "ETP WRITE ERROR|");
    dev_close(handle);
    return;
  }
  // A read without data costs one of the attempts while nothing has
  // arrived and ends the answer once something has; a read that returns
  // nothing at all counts the same, so the wait always ends.
  char answer[kBoardAnswerSize];
  int received = 0;
  int empty_reads = 0;
  // Before the first byte, an empty read costs one of 50 tries. After it, an empty read ends the
  // answer, so a pause in the middle of the board's reply cuts it there.
  while (received < kBoardAnswerSize - 1 && empty_reads < kBoardEmptyReads) {
    const int room = kBoardAnswerSize - 1 - received;
    const int got = dev_read(handle, answer + received, static_cast<unsigned>(room), 0);
    // The pause follows successful reads too, which gives the rest of a split answer 10 ms to
    // arrive before the next read can end it.
    Sleep(kBoardReadPauseMs);
    if (got <= 0) {
      if (received > 0) break;
      ++empty_reads;
      continue;
    }
    // Counting no more than the room asked for keeps received at 1023 or less, so the next offset
    // stays inside the buffer.
    received += got > room ? room : got;
  }
  if (received == 0) {
    REPLACE(reply, "ETP READ ERROR|");
    dev_close(handle);
    return;
  }
  // The answer has no terminator of its own, so the number of bytes received bounds the copy.
  REPLACE(reply, "%.*s|", received, answer);
  // A failed close replaces an answer that had already been received in full.
  if (dev_close(handle) < 0) REPLACE(reply, "ETP CLOSE ERROR|");
}

// The payments of the current receipt, whole lines while they fit.
void AppendPayments(FiscalDataController* fd, PRN_BUFFER* reply) {
  const int count = fd->Cupom_GetQuantidadeFP();
  for (int i = 0; i < count; ++i) {
    // The receipt stores the slot of the payment means counted from 0. It is sent plus one, which
    // makes it the same number as the entry in group 14's table.
    const int means = fd->Cupom_GetRPIndiceFP(i);
    char money[40];
    // Stopping at the first line that does not fit keeps the list free of gaps: what is sent is a
    // run from payment 1 on.
    if (!APPEND(reply, "%d|%d|%s|%d|%d|", i + 1, means + 1, MoneyText(fd->Cupom_GetValorRP(i), money),
                fd->Cupom_GetNrParcelasRP(i),
                fd->BaseFormasPagamento_GetVinculacaoMeioPagamento(means))) {
      return;
    }
  }
}

// Every software-version register from the newest, each entry only when
// it fits; the walk goes on past one that does not.
void AppendSoftwareVersions(FiscalDataController* fd, PRN_BUFFER* reply) {
  // Starting with the newest register means that, when the reply runs full, it is in general the
  // older versions that are left out.
  for (int i = fd->SB_MFGetRegistersCount() - 1; i >= 0; --i) {
    MFSoftwareBasico sb;
    if (fd->SB_MFLoad(&sb, i) != 0) {
      // Two fields, like a normal entry, so the pairs after an unreadable register stay aligned.
      APPEND(reply, "ERRO|ERRO|");
      continue;
    }
    char stamp[16];
    APPEND(reply, "%s|%s|", sb.Get_VersaoSB(), StoredMomentText(sb.Get_timeStamp(), stamp));
  }
}

// Maps the requested item to the one that answers it: the GT of Z register
// N (10000 + N) to RETORNO_FABRICANTE_GT_RZ; the board's information
// (50 + its number, and the MAC address as number 0) to
// RETORNO_FABRICANTE_PLACA_BASE. Returns the item's parameter: N, the
// board's number, or 0.
int MapMakerIndex(int* index) {
  // Index 10003 becomes item 11 with parameter 3. Item 11 requested directly gets parameter 0 and
  // so answers for register 0.
  if (*index >= RETORNO_FABRICANTE_RESERVADO_GT_RZ && *index <= 19999) {
    const int parameter = *index - RETORNO_FABRICANTE_RESERVADO_GT_RZ;
    *index = RETORNO_FABRICANTE_GT_RZ;
    return parameter;
  }
  // Index 53 becomes item 30 with parameter 3. The parameter has to be worked out before the index
  // is overwritten.
  if (*index >= RETORNO_FABRICANTE_MAC && *index <= RETORNO_FABRICANTE_RESERVADO_COMAPP_10) {
    const int parameter = *index - RETORNO_FABRICANTE_MAC;
    *index = RETORNO_FABRICANTE_PLACA_BASE;
    return parameter;
  }
  // The MAC address leads to the same board request as index 50, with information number 0.
  if (*index == RETORNO_FABRICANTE_MAC_ADDRESS) *index = RETORNO_FABRICANTE_PLACA_BASE;
  return 0;
}

// The crypto chip's identification.
void AppendChipId(PRN_BUFFER* reply) {
  char id[64] = "";
  CSignature::GetId(1, id, sizeof(id));
  id[sizeof(id) - 1] = '\0';
  APPEND(reply, "%s|", id);
}

// The journal volume's total and free bytes, then the journal's.
void AppendSizes(FiscalDataController* fd, PRN_BUFFER* reply) {
  APPEND(reply, "%d|%d|%d|%d|", static_cast<int>(mffs_totalspace("")),
         static_cast<int>(mffs_freespace("")), static_cast<int>(fd->InfoMFD_GetTamanhoMFD()),
         static_cast<int>(fd->InfoMFD_GetEspacoLivreMFD()));
}

// The journal volume's free share, then the controller's.
void AppendFreeShares(FiscalDataController* fd, PRN_BUFFER* reply) {
  // The sizes are kept in 64 bits and the product is formed as a double: 2,000,000 free of
  // 8,000,000 gives 25.00.
  const int64_t total = mffs_totalspace("");
  const int64_t free_space = mffs_freespace("");
  // A volume without size has no free share.
  AppendPercent(reply, total > 0 ? static_cast<double>(free_space) * 100 / total : 0);
  // The share is refreshed before it is read below. The hash update stands after the refresh;
  // swapped, it would work on the controller's state from before it.
  fd->InfoMFD_RefreshPercentualLivreMFD();
  fd->UpdateFDModelHash();
  AppendPercent(reply, fd->InfoMFD_GetPercentualLivreMFD());
}

// The date and time of the last command, else of the newest journal record.
void AppendLastCommandMoment(FiscalDataController* fd, PRN_BUFFER* reply) {
  RtcAbsoluteTime when = fd->Jornada_GetDataUltimoComando();
  // A time of 0 seconds means that the controller has no last command on record, so the journal
  // supplies the moment.
  if (when.Seconds() == 0) when = static_cast<unsigned long>(LastLogMoment(GetLastLogTime()));
  // Date and time are arguments of the same append, so each needs its own buffer.
  char date[16];
  char time[16];
  APPEND(reply, "%s|%s|", when.ToStrDate("ddmmyyyy", date), when.ToStrTime("hhmmss", time));
}

// The sequence number, store, operator and application.
void AppendStore(FiscalDataController* fd, PRN_BUFFER* reply) {
  using Getter = char* (FiscalDataController::*)(char*, int);
  // The order of this table is the order of the four fields, which carry no number of their own.
  static const Getter kFields[] = {
      &FiscalDataController::DadosECF_GetNrOrdemSeq, &FiscalDataController::DadosPDV_GetLoja,
      &FiscalDataController::DadosPDV_GetNomeOperador,
      &FiscalDataController::DadosPDV_GetIdAplicativo};
  for (Getter getter : kFields) {
    char value[1024] = "";
    (fd->*getter)(value, sizeof(value));
    value[sizeof(value) - 1] = '\0';
    APPEND(reply, "%s|", value);
  }
}

// The grand totals stored with Z registers `number` - 1 and `number`.
void AppendGrandTotals(FiscalDataController* fd, int number, PRN_BUFFER* reply) {
  // Two buffers, because both texts must exist at once when the append runs. Index 10005 reports
  // registers 4 and 5, and index 10000 reports 0 and register 0.
  char before[1024];
  char after[1024];
  APPEND(reply, "%s|%s|",
         GrandTotalOf(fd, number - 1).ToString(before, sizeof(before), FIN_STR_2, 0, 0),
         GrandTotalOf(fd, number).ToString(after, sizeof(after), FIN_STR_2, 0, 0));
}

// The programmed non-fiscal totalizers with their names and directions.
void AppendNonFiscalTotalizers(FiscalDataController* fd, PRN_BUFFER* reply) {
  // The same totalizers as group 12 of the main reply, with the same skipping of unprogrammed
  // ones. Each entry has one more field, a single character for the direction.
  for (int entry = 1; entry <= 39; ++entry) {
    if (fd->Totalizador_GetTotNFProgramado(1, entry - 1) == 0) continue;
    char name[1024] = "";
    fd->Totalizador_GetNomeNF(1, entry - 1, name, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    APPEND(reply, "%d|%s|%c|", entry, name, fd->Totalizador_GetEntradaSaidaTotNF(1, entry - 1));
  }
}

// The newest print-priority register's priority; 0 without one.
void AppendPriority(FiscalDataController* fd, PRN_BUFFER* reply) {
  int priority = 0;
  const int count = fd->Priority_MFGetRegistersCount();
  MFPriority reg;
  // The count is tested first, so no load is tried with number -1. A register that cannot be
  // loaded is reported as 0, just like a missing one.
  if (count > 0 && fd->Priority_MFLoad(&reg, count - 1) == 0) reg.GetPriority(&priority);
  APPEND(reply, "%d|", priority);
}

// The newest cutter register's paper-back setting; 0 without one.
void AppendPaperBack(FiscalDataController* fd, PRN_BUFFER* reply) {
  int paper_back = 0;
  const int count = fd->Guilhotina_MFGetRegistersCount();
  MFGuilhotina reg;
  // As with the priority, only the newest register is looked at, and a failed load leaves the 0 in
  // place.
  if (count > 0 && fd->Guilhotina_MFLoad(&reg, count - 1) == 0) {
    paper_back = reg.GetPaperBackConfig();
  }
  APPEND(reply, "%d|", paper_back);
}

// The default CF-e item parameters.
void AppendCfeDefaults(FiscalDataController* fd, PRN_BUFFER* reply) {
  // The fields are sent without names, so the order here is the format. A parameter without a
  // value becomes an empty field and keeps its place.
  static const EParItemCFe kParameters[] = {CRT,  CREGTRIBISSQN, ORIG,        CST_ICMS,  CSOSN,
                                            CMUNFG, CLISTSERV,   CSERVTRIBMUN, CNATOP, INDINCFISC};
  for (EParItemCFe parameter_name : kParameters) {
    char value[1024] = "";
    fd->Conf_GetParDefaultItemCFe(parameter_name, value, sizeof(value));
    value[sizeof(value) - 1] = '\0';
    APPEND(reply, "%s|", value);
  }
}

// The programmed partial totalizers of both bases with their rates and
// totals.
void AppendPartialTotalizers(FiscalDataController* fd, PRN_BUFFER* reply) {
  // Entries 1 to 30 are the slots of base 0 (T) and 31 to 60 those of base 1 (S): entry 31 is
  // printed as "01|S|".
  for (int entry = 1; entry <= 60; ++entry) {
    const int base = (entry - 1) / 30;
    const int number = (entry - 1) % 30;
    if (!fd->Totalizador_GetTotProgramado(0, base, number)) continue;
    const int perc = fd->Totalizador_GetTotPercTrib(0, base, number);
    char money[40];
    // The layout is that of group 5, but the amount is GetTot where group 5 sends GetTotTrib. The
    // rate is in hundredths of a percent, so 1800 is printed as 18.00.
    APPEND(reply, "%02d|%s|%02d.%02d|%s|", number + 1, base == 0 ? "T" : "S", perc / 100,
           perc % 100, fd->Totalizador_GetTot(0, base, number).ToStr(money, 'x', 4));
  }
}

// The part of the logo bitmap that package `spr` carries.
int LogoPackage(Bitmap* logo, BYTE spr, int* bytes_sent, PRN_BUFFER* reply, int* last) {
  // One bit per dot: a logo 576 wide and 100 high has 7200 bytes. The product is formed in 64 bits
  // so that it cannot overflow an int.
  const int64_t size = static_cast<int64_t>(logo->GetWidth()) * logo->GetHeight() / 8;
  int offset = 0;
  // Only the first package has the header; later ones are bitmap bytes from the start.
  if (spr == 0) {
    char header[24];
    // The remainder by 10000 holds each number to four digits, so the text is exactly the 8
    // characters copied below. Height comes first.
    snprintf(header, sizeof(header), "%04d%04d", logo->GetHeight() % 10000,
             logo->GetWidth() % 10000);
    memcpy(reply->m_Data, header, kLogoHeaderSize);
    offset = kLogoHeaderSize;
  }
  // What is left of the bitmap, limited below to the room in this package: kReplyTextSize bytes,
  // or 8 fewer in the first.
  int64_t count = size - *bytes_sent;
  if (count < 0) count = 0;
  if (count > static_cast<int64_t>(kReplyTextSize) - offset) count = kReplyTextSize - offset;
  if (count > 0) memcpy(reply->m_Data + offset, logo->GetBitmap() + *bytes_sent, static_cast<size_t>(count));
  *bytes_sent += static_cast<int>(count);
  *last = *bytes_sent >= size ? 1 : 0;
  // After the last package the count starts over, so nothing is carried into the next request.
  if (*last) *bytes_sent = 0;
  // The length includes the header. The caller sends exactly this many bytes, as the bitmap cannot
  // be measured as text.
  return offset + static_cast<int>(count);
}

}  // namespace

void SetDataCaptureEngine(const CExecuter* engine) { capture_engine = engine; }

// Works out three bytes of flags and writes them as decimal numbers, first into the caller's
// buffer and then into the reply. It only reads the state: the two commands it creates are asked
// for their FiscalCheck and not executed here.
void CmdCapturaEletronicaDados::retornoFabricanteFlagsFiscais(char* buffer, int size,
                                                              PRN_BUFFER* reply) {
  FiscalDataController* fd = FDController;
  EErrorType open = ERR_NO_ERROR;
  // The kind of document in open counts only if this is true, which is why the tests below pair
  // the two.
  const bool any_open = fd->Suporte_ExisteDocumentoAberto(&open) != 0;
  const CURRENT_CUPOM_STATUS status = fd->Cupom_GetStatusCupomAtual();
  const bool in_progress = status != CUPOM_STATUS_FECHADO &&
                           status != CUPOM_STATUS_CANCELADO_POSTERIOR &&
                           status != CUPOM_STATUS_CANCELADO_EM_EMISSAO;
  const bool fiscal_open = any_open && open == ERR_CF_CF_ABERTO;
  const bool voucher_open = any_open && open == ERR_CF_CNF_ABERTO;
  bool cancellable_cf = false;
  bool cancellable_cnf = false;
  // With no document open, the cancel command's own check decides whether the last receipt could
  // still be cancelled. The flag then goes to the first byte for a fiscal receipt and to the
  // second for any other kind.
  if (!any_open) {
    CmdCancelaCupom cancel;
    cancel.setCoo(fd->Cupom_GetCOO());
    cancel.SetFDController(fd);
    if (cancel.FiscalCheck() == 1) {
      if (fd->Cupom_GetTipoCupom() == CUPOM_FISCAL) {
        cancellable_cf = true;
      } else {
        cancellable_cnf = true;
      }
    }
  }
  bool reversible = false;
  const int last_coo = fd->Contador_Get(COUNTER_COO);
  // Asks for each COO from the receipt's to the latest and stops at the first that can be
  // reversed. With a receipt at 100 and the counter at 103 there are up to four checks. A fresh
  // command for each keeps one try from affecting the next.
  for (int coo = fd->Cupom_GetCOO(); coo <= last_coo && !reversible; ++coo) {
    CmdAbreEstornoCCD reversal;
    reversal.SetFDController(fd);
    reversal.setCoo(coo);
    reversible = reversal.FiscalCheck() == 1;
  }

  int f1 = 0;
  if (fiscal_open) f1 |= 0x01;
  // This bit covers fiscal receipts and non-fiscal vouchers alike, from totalizing on. A paid
  // fiscal receipt sets 0x01, 0x02 and 0x20, which is 35 if no other bit is set.
  if ((fiscal_open || voucher_open) &&
      (status == CUPOM_STATUS_TOTALIZADO || status == CUPOM_STATUS_PAGO ||
       status == CUPOM_STATUS_FECHADO)) {
    f1 |= 0x02;
  }
  if (fd->Conf_GetHorarioVerao() != 0) f1 |= 0x04;
  // Only the block before the closing counts here, while group 8 reports both blocked states as 2.
  if (fd->Jornada_GetStatus() == JORNADA_INICIADA_MOVIMENTO_FISCAL_PRE_BLOQUEADO) f1 |= 0x08;
  // Set either for an open receipt still in progress or for a finished one that passed the cancel
  // check above.
  if ((fiscal_open && in_progress) || cancellable_cf) f1 |= 0x20;
  // Either condition is enough: the fiscal memory is full, or no Z reductions are left.
  if (Is_MF_Full() || fd->Info_GetRZRestantes() <= 0) f1 |= 0x80;

  int f2 = 0;
  if (voucher_open) f2 |= 0x01;
  if (any_open && open == ERR_CF_CDC_ABERTO) f2 |= 0x02;
  if (any_open && open == ERR_CF_GERENCIAL_ABERTO) f2 |= 0x04;
  // Unlike its neighbours, this bit does not look at which kind of document is open.
  if (status == CUPOM_STATUS_SUBTOTALIZADO) f2 |= 0x08;
  if ((voucher_open && in_progress) || cancellable_cnf) f2 |= 0x20;
  if (reversible) f2 |= 0x40;

  // Three bits are constant, so the byte reads 74, or 75 with paper near its end. Without a device
  // it stays at 74.
  int f3 = 0x02 | 0x08 | 0x40;
  if (m_PrinterDevice != nullptr && m_PrinterDevice->GetStatus().paperNearEnd == 1) f3 |= 0x01;

  // Without a buffer nothing is added to the reply either, because the reply's text is copied from
  // it.
  if (buffer == nullptr || size <= 0) return;
  // At most "255|255|255|", 12 characters and a terminator; the caller brings 32.
  snprintf(buffer, static_cast<size_t>(size), "%d|%d|%d|", f1, f2, f3);
  APPEND(reply, "%s", buffer);
}

// Returns 1 when the reply is ready to be sent and 0 when FillReply must stop. The length and last
// flag are touched only by the logo; for the other items FillReply measures the text and sends one
// package.
int CmdCapturaEletronicaDados::FillReplyFabricante(BYTE spr, PRN_BUFFER* reply, int* length,
                                                   int* last) {
  FiscalDataController* fd = FDController;
  // The mapping rewrites m_iIndice itself, so the register or information number survives only in
  // this return value.
  const int parameter = MapMakerIndex(&m_iIndice);

  switch (m_iIndice) {
    case RETORNO_FABRICANTE_MFD_LIVRE: AppendFreeShares(fd, reply); break;
    case RETORNO_FABRICANTE_STATUS_FABRICANTE:
      // This item writes to the start of the buffer itself and does not append.
      FillStatusFabricante(reply->m_Data, static_cast<int>(kReplyTextSize));
      break;
    case RETORNO_FABRICANTE_DATA_ULTIMO_COMANDO: AppendLastCommandMoment(fd, reply); break;
    case RETORNO_FABRICANTE_CRYPTOCHIP: AppendChipId(reply); break;
    case RETORNO_FABRICANTE_LOJA: AppendStore(fd, reply); break;
    case RETORNO_FABRICANTE_TEMPO_RESTANTE_RG:
      APPEND(reply, "%d|", static_cast<int>(fd->TimeManagerCcdRg_GetRemainingSeconds()));
      break;
    case RETORNO_FABRICANTE_CONFIG_CORTE:
      APPEND(reply, "%d|", nvramConfig.GetPaperCutType() & 0xFF);
      break;
    case RETORNO_FABRICANTE_CONTADOR_LINHAS_POUCO_PAPEL:
      APPEND(reply, "%d|", capture_engine != nullptr ? capture_engine->GetLowPaperLines() : 0);
      break;
    case RETORNO_FABRICANTE_FLAGS_FISCAIS: {
      char flags[32];
      retornoFabricanteFlagsFiscais(flags, sizeof(flags), reply);
      break;
    }
    case RETORNO_FABRICANTE_GT_RZ: AppendGrandTotals(fd, parameter, reply); break;
    case RETORNO_FABRICANTE_CONTADOR_CTM:
      APPEND(reply, "%04d|", fd->Contador_Get(COUNTER_CTM));
      break;
    case RETORNO_FABRICANTE_TEMPO_RESTANTE_SESSAO_REMOTA: {
      MFFisco fisco;
      // A result of 1 means that the data could not be read. Here that ends the request with an
      // error, while item 42 reports 0 seconds in the same case.
      if (loadFiscoContentFromMf(fisco, fd) == 1) {
        m_eError = ERR_INT_RECUPERACAO_MF;
        return 0;
      }
      APPEND(reply, "%d|", fisco.getTimeoutRemoteSesssionSecs());
      break;
    }
    case RETORNO_FABRICANTE_IDENTIFICACAO: AppendIdentification(fd, reply); break;
    case RETORNO_FABRICANTE_TOTAL_PAGO: AppendMoney(reply, fd->Cupom_GetSomaFP()); break;
    case RETORNO_FABRICANTE_SUBTOTAL: AppendMoney(reply, fd->Cupom_GetSubTotal()); break;
    case RETORNO_FABRICANTE_TOTAL_PAGAR: AppendMoney(reply, fd->Cupom_GetTotal()); break;
    case RETORNO_FABRICANTE_NUM_ULTIMO_ITEM:
      APPEND(reply, "%d|", fd->Cupom_GetQuantidadeDeItens());
      break;
    case RETORNO_FABRICANTE_PAGTOS_CUPOM: AppendPayments(fd, reply); break;
    case RETORNO_FABRICANTE_TIPO_ULT_DOC_IMPRESSO:
      APPEND(reply, "%d|", static_cast<int>(fd->GetTipoUltimoDocumentoImpresso()));
      break;
    case RETORNO_FABRICANTE_BASE_ICMS_CUPOM: AppendMoney(reply, fd->Cupom_GetBaseICMS()); break;
    case RETORNO_FABRICANTE_IMPOSTO_ICMS_CUPOM: AppendMoney(reply, fd->Cupom_GetImpostoICMS()); break;
    case RETORNO_FABRICANTE_BASE_ISS_CUPOM: AppendMoney(reply, fd->Cupom_GetBaseISS()); break;
    case RETORNO_FABRICANTE_IMPOSTO_ISS_CUPOM: AppendMoney(reply, fd->Cupom_GetImpostoISS()); break;
    case RETORNO_FABRICANTE_STATUS_CUPOM: {
      const int status = static_cast<int>(fd->Cupom_GetStatusCupomAtual());
      // A status outside 1 to 8 is reported as 0.
      APPEND(reply, "%d|", status >= 1 && status <= 8 ? status : 0);
      break;
    }
    case RETORNO_FABRICANTE_TAMANHO_MF_MFD: AppendSizes(fd, reply); break;
    case RETORNO_FABRICANTE_COO_ULTIMO_CF: APPEND(reply, "%d|", g_COOUltimoCupomFiscal); break;
    case RETORNO_FABRICANTE_COO_ULTIMO_CCD: APPEND(reply, "%d|", g_COOUltimoCCD); break;
    case RETORNO_FABRICANTE_TABELA_TOT_NF_COM_TIPO: AppendNonFiscalTotalizers(fd, reply); break;
    case RETORNO_FABRICANTE_PLACA_BASE: QueryBoard(parameter, reply); break;
    case RETORNO_FABRICANTE_VALOR_PAGO_ULTIMO_CUPOM: AppendMoney(reply, g_ValorPagoUltimoCupom); break;
    case RETORNO_FABRICANTE_TIMEOUT_RTD: {
      MFFisco fisco;
      const int seconds = loadFiscoContentFromMf(fisco, fd) == 1 ? 0 : fisco.getTimeoutToSendRtdSecs();
      APPEND(reply, "%d|", seconds);
      break;
    }
    case RETORNO_FABRICANTE_PRIORIDADE_IMPRESSAO: AppendPriority(fd, reply); break;
    case RETORNO_FABRICANTE_CONFIG_PAPER_BACK: AppendPaperBack(fd, reply); break;
    case RETORNO_FABRICANTE_ALINHAMENTO_CABECALHO:
      APPEND(reply, "%d|", static_cast<int>(fd->Conf_GetTipoDeCabecalho()));
      break;
    case RETORNO_FABRICANTE_DOWNLOAD_LOGOMARCA: {
      // spr 0 starts the logo again; the polls after it continue from the count that LogoPackage
      // keeps in m_iBytesSent.
      if (spr == 0) m_iBytesSent = 0;
      Bitmap* logo = GetLogomarcaHeader();
      // Without a logo the length stays negative and the last flag stays 1, so the host gets one
      // empty package.
      if (logo != nullptr && logo->GetBitmap() != nullptr) {
        *length = LogoPackage(logo, spr, &m_iBytesSent, reply, last);
      }
      break;
    }
    case RETORNO_FABRICANTE_PAR_DEFAULT_CFE: AppendCfeDefaults(fd, reply); break;
    case RETORNO_FABRICANTE_INFORMACOES_SB: AppendSoftwareVersions(fd, reply); break;
    case RETORNO_FABRICANTE_IMPRESSAO_DOCS:
      APPEND(reply, "%d|", fd->Ext_GetImpressaoDocumentos());
      break;
    case RETORNO_FABRICANTE_TOTALIZADORES_PARCIAIS: AppendPartialTotalizers(fd, reply); break;
    // One empty field: the item is known but has no value to report.
    case RETORNO_VERSAO_BOOTLOADER: APPEND(reply, "|"); break;
    default:
      // The error is recorded but the result is still 1, so FillReply goes on and sends an empty
      // package.
      m_eError = ERR_COMANDO_NAO_IMPLEMENTADO;
      reply->m_Data[0] = '\0';
      break;
  }
  return 1;
}
