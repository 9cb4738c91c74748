// Writes the starting corpus of every fuzz target from the project's own
// writers: the fixture builders of the tests, signed with the software
// crypto chip where the target checks a signature (the key text then goes
// into the seed, as the target's input carries it).
//
//   fuzz_seeds <folder>   writes <folder>/<target>/seed-<n> for each target
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/command_codes.h"
#include "fiscaldata/assinatura_doc.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/fiscal_data_model.h"
#include "fiscaldata/snapshot_text.h"
#include "foundation/hex.h"
#include "platform/host/software_crypto_chip.h"
#include "platform/mf_image_builder.h"
#include "platform/services/signature.h"
#include "replay/journal_fixture.h"
#include "replay/mf_image_fixture.h"
#include "replay/replay_journal.h"
#include "reports/pipeline_fixture.h"
#include "reports/report_fixtures.h"
#include "sample/sample_generator.h"
#include "storage/journal_builder.h"
#include "storage/mf_registers.h"

namespace {

using velqara_test::Bytes;

// Builds the seeds of each fuzz target in memory and writes them as numbered files, one folder per
// target. The builder functions return lists of byte strings, and main combines them, puts a key
// text or an option byte in front where the target reads one, and hands each list to Seeds. The
// lists have a fixed order, because main picks images and journals out of them by index. Signing
// needs the software crypto chip that main sets up, so the signed builders may run only after it.
// A failed write or sample is counted and the run goes on.
std::string g_folder;
// Raised by Seeds and SmallSample and read at the end of main, where a count above zero becomes
// exit status 1.
int g_failures = 0;

// Copies by iterator range, so zero bytes inside the data are kept; a conversion through a C
// string would cut the seed at the first one.
std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Writes the seeds of one target.
void Seeds(const char* target, const std::vector<std::string>& seeds) {
  std::string dir = g_folder + "/" + target;
  // A folder that is already there is accepted, so a second run overwrites seed-0, seed-1 and so
  // on. Files with higher numbers from a longer earlier run stay where they are.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    perror(dir.c_str());
    ++g_failures;
    return;
  }
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = dir + "/seed-" + std::to_string(i);
    FILE* file = fopen(path.c_str(), "wb");
    // The close is part of the test because buffered bytes may reach the disk only then, so a full
    // disk can show up in fclose after fwrite has reported success.
    if (file == nullptr ||
        fwrite(seeds[i].data(), 1, seeds[i].size(), file) != seeds[i].size() ||
        fclose(file) != 0) {
      perror(path.c_str());
      ++g_failures;
    }
  }
}

// Valid command frames of every family, as the command tests use them:
// code, layout version, parameters.
struct FrameSeed {
  int code;
  // Becomes the first byte of the entry's command_frame seed. Journals takes the entries with
  // version 1 only.
  unsigned char version;
  const char* params;
};
// Used twice: main makes one command_frame seed of each entry, and Journals logs the version 1
// entries as executed commands. Entries of one code often differ in a single field or its length,
// as CMD_DOWNLOAD_MF does with the dates 02032026 and 2032026, to reach different branches of the
// parsing. The position of an entry is its seed number, so inserting one in the middle renumbers
// the seeds after it.
const FrameSeed kFrames[] = {
    {CMD_ABRE_CCD, 1, "1|1|1|1||||"},
    {CMD_ABRE_CCD, 1, "1|2|1|1|12a|||"},
    {CMD_ABRE_CCD, 1, "1|30|1|1||||"},
    {CMD_ABRE_CUPOM, 1, ""},
    {CMD_ABRE_CUPOM, 1, "\n\rCMD_ABRE_CUPOM"},
    {CMD_ABRE_CUPOM, 1, "x|"},
    {CMD_ABRE_GAVETA, 1, "a|b|"},
    {CMD_ABRE_GERENCIAL, 1, "31|"},
    {CMD_ABRE_GERENCIAL, 1, "5|"},
    {CMD_ACIONA_PREENCHIMENTO_MF_MFD, 1, "1|2|3|"},
    {CMD_ALTERA_STATUS_JORNADA, 1, "1|"},
    {CMD_ALTERA_STATUS_JORNADA, 1, "3|"},
    {CMD_ALTERA_STATUS_JORNADA, 1, "77|x|"},
    {CMD_ALTERA_VERSAO_SB_INTERNO, 1, "010203|"},
    {CMD_ALTERA_VERSAO_SB_INTERNO, 1, "01020|"},
    {CMD_ALTERA_VERSAO_SB_INTERNO, 1, "\n\rCMD_ALTERA_VERSAO_SB_INTERNO"},
    {CMD_ATUALIZA_MES_ANO_ATUAL, 1, "anything"},
    {CMD_AUTENTICACAO, 1, "\n\rCMD_AUTENTICACAO"},
    {CMD_CANCELA_CUPOM, 0, "123|x|"},
    {CMD_CANCELA_CUPOM, 1, "123|12345678901|"},
    {CMD_CANCELA_CUPOM, 1, "123|1234567890|"},
    {CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO, 1, "\n\rCMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO"},
    {CMD_CANCELA_CUPOM_FISCAL_NF_EM_EMISSAO, 1, "stray|"},
    {CMD_CONFIGURACAO_PLACA_COM, 1, "a|b|"},
    {CMD_CONFIRMA_MBD, 1, ""},
    {CMD_CONFIRMA_MBD, 1, "x|y|"},
    {CMD_DESABILITA_I_F_N_IS_FS_NS, 1, "0||||||"},
    {CMD_DESABILITA_I_F_N_IS_FS_NS, 1, "||||3||"},
    {CMD_DESABILITA_I_F_N_IS_FS_NS, 1, "||||||"},
    {CMD_DOWNLOAD_MF, 1, "1|02032026|01032026|"},
    {CMD_DOWNLOAD_MF, 1, "1|02032026|02032026|"},
    {CMD_DOWNLOAD_MF, 1, "1|2032026|02032026|"},
    {CMD_DOWNLOAD_MFD, 1, "1|02032026|01032026|"},
    {CMD_DOWNLOAD_MFD, 1, "2|1|1234567|"},
    {CMD_DOWNLOAD_MFD, 1, "2|8|7|"},
    {CMD_DOWNLOAD_SB, 1, "4|||"},
    {CMD_DOWNLOAD_TDM, 1, "2|5|4|"},
    {CMD_DOWNLOAD_TDM, 1, "4|5|4|"},
    {CMD_EFETUA_DESC_ACRES_ITEM, 1, "0|0|500|2|"},
    {CMD_EFETUA_DESC_ACRES_ITEM, 1, "1|1|500|2|"},
    {CMD_EFETUA_DESC_ACRES_ITEM, 1, "2|0|500|2|"},
    {CMD_EFETUA_PAGAMENTO, 2, "0|100|1||1|"},
    {CMD_EFETUA_PAGAMENTO, 2, "1|100|0||1|"},
    {CMD_EFETUA_PAGAMENTO, 2, "20|100|99||1|"},
    {CMD_ENTRADA_MIL, 1, "05032026|143000|v|"},
    {CMD_ENTRADA_MIL, 1, "05032026|1430|v|"},
    {CMD_ENTRADA_SAIDA_HOR_VERAO, 1, "0|"},
    {CMD_ENTRADA_SAIDA_HOR_VERAO, 1, "1|"},
    {CMD_ENTRADA_SAIDA_HOR_VERAO, 1, "2|"},
    {CMD_ERRO_RECUPERANDO_FISCALDATA_MFD, 1, "\n\rcmd_default(288),"},
    {CMD_ESTORNA_PAGAMENTO, 1, "1|2|100|30||"},
    {CMD_ESTORNA_PAGAMENTO, 1, "1|2|100|31||"},
    {CMD_FECHA_CUPOM, 2, "0|1|"},
    {CMD_FECHA_CUPOM, 2, "0|1|Volte|sempre|"},
    {CMD_FECHA_CUPOM, 2, "0|1|abc|def"},
    {CMD_FECHA_CUPOM_NF, 2, "1|"},
    {CMD_FECHA_CUPOM_NF, 2, "1|abc"},
    {CMD_GRAVA_ASSINATURA_CFE_INTERNO, 1, "1|7|1234567|"},
    {CMD_GRAVA_ASSINATURA_CFE_INTERNO, 1, "1|7|123456|"},
    {CMD_GRAVA_ASSINATURA_CFE_INTERNO, 1, "1|7|5|"},
    {CMD_HABILITA_I_F_N_IS_FS_NS, 1, "22||||||"},
    {CMD_HABILITA_I_F_N_IS_FS_NS, 1, "2||3|||2|"},
    {CMD_HABILITA_I_F_N_IS_FS_NS, 1, "4||||||"},
    {CMD_IMPRIME_CCD_GERENCIAL, 1, ""},
    {CMD_IMPRIME_CCD_GERENCIAL, 1, "a|b"},
    {CMD_IMPRIME_CCD_GERENCIAL, 1, "a|b|"},
    {CMD_IMPRIME_RTD_RZ, 1, "x|"},
    {CMD_INSERE_ALIQUOTA_ICMS_ISS, 1, "0|T|1800|"},
    {CMD_INSERE_ALIQUOTA_ICMS_ISS, 1, "1|T|1800|"},
    {CMD_INSERE_ALIQUOTA_ICMS_ISS, 1, "1|T|180|"},
    {CMD_INSERE_GERENCIAL, 1, "1|Relat|"},
    {CMD_INSERE_GERENCIAL, 1, "30|Relat|"},
    {CMD_INSERE_MEIO_PAGAMENTO, 1, "1|Cartao|1|"},
    {CMD_INSERE_MEIO_PAGAMENTO, 1, "20|Cheque|1|"},
    {CMD_INSERE_MEIO_PAGAMENTO, 1, "21|Cheque|1|"},
    {CMD_INSERE_OPNF, 1, "2|Troco|E|"},
    {CMD_INSERE_OPNF, 1, "3|Troco|X|"},
    {CMD_INSERE_OPNF, 1, "3|Troco|s|"},
    {CMD_LEITURA_CUPOM_FISCAL_XML, 1, "1|05032026|01032026|"},
    {CMD_LEITURA_CUPOM_FISCAL_XML, 1, "1|05032026|0603202|"},
    {CMD_LEITURA_CUPOM_FISCAL_XML, 1, "1|05032026|07032026|"},
    {CMD_LEITURA_MF, 1, ""},
    {CMD_LEITURA_MF, 1, "0|1|2|1|9|"},
    {CMD_LEITURA_MF, 1, "0|2|2|1|12345678|"},
    {CMD_LEITURA_X, 1, "0|"},
    {CMD_LEITURA_X, 1, "1|"},
    {CMD_LEITURA_X, 1, "2|"},
    {CMD_MENSAGEM_ID_APLICATIVO, 1, "|"},
    {CMD_PROGRAMA_CABECALHO, 1, "1|2|"},
    {CMD_PROGRAMA_CNPJ_IE_IM, 2, "00000000000000|||||0|"},
    {CMD_PROGRAMA_CNPJ_IE_IM, 2, "12345678000195|||||0|"},
    {CMD_PROGRAMA_CNPJ_IE_IM, 2, "12345678000195|||||1|"},
    {CMD_PROGRAMA_CODIFICACAO_GT, 1, ""},
    {CMD_PROGRAMA_CODIFICACAO_GT, 1, "ABCDEFGHIJ|"},
    {CMD_PROGRAMA_CODIFICACAO_GT, 1, "ABCDEFGHIJ|x|"},
    {CMD_PROGRAMA_CORTE, 1, "12|"},
    {CMD_PROGRAMA_CORTE, 1, "1|"},
    {CMD_PROGRAMA_CORTE_PAPER_BACK, 1, "\n\rcmd_default(287),"},
    {CMD_PROGRAMA_ENDERECO_TRANS_ELETRONICA, 1, "\n\rCMD_PROGRAMA_ENDERECO_TRANS_ELETRONICA"},
    {CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, 1, "0|"},
    {CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, 1, "1|"},
    {CMD_PROGRAMA_IMPRESSAO_DOCUMENTOS, 1, "1|x|"},
    {CMD_PROGRAMA_LOGOTIPO, 1, "1|100|10|"},
    {CMD_PROGRAMA_LOGOTIPO, 1, "1|2|"},
    {CMD_PROGRAMA_LOGOTIPO, 1, "1|2|10|"},
    {CMD_PROGRAMA_LOJA, 1, "12345|"},
    {CMD_PROGRAMA_NR_SERIE, 1, "VQ|7100|ECF|"},
    {CMD_PROGRAMA_NR_SERIE, 2, "VQ|7100|ECF|"},
    {CMD_PROGRAMA_PARAMETROS_DEFAULT_CFE, 1, ""},
    {CMD_PROGRAMA_PARAMETROS_DEFAULT_CFE, 1, "1|2|0|40|102|3550308|01.07|"},
    {CMD_PROGRAMA_PARAMETROS_DEFAULT_CFE, 1, "1|2|0|40|102|355030|01.07|"},
    {CMD_PROGRAMA_PRIORIDADE_IMPRESSORA, 1, "2|"},
    {CMD_PROGRAMA_SEQ_ECF, 1, "000|"},
    {CMD_PROGRAMA_SEQ_ECF, 1, "001|"},
    {CMD_PROGRAMA_SEQ_ECF, 1, "12|"},
    {CMD_PROGRAMA_SIMBOLO_MOEDA, 1, "  |"},
    {CMD_PROGRAMA_SIMBOLO_MOEDA, 1, " R$|"},
    {CMD_PROGRAMA_SIMBOLO_MOEDA, 1, "R$|"},
    {CMD_PROGRAMA_TIMEOUT_RTD, 1, "123456789|"},
    {CMD_PROGRAMA_TIMEOUT_RTD, 1, "5|"},
    {CMD_PROGRAMA_UF_ALIQUOTA, 1, "0|T|SP|"},
    {CMD_PROGRAMA_UF_ALIQUOTA, 1, "1|T|SP|"},
    {CMD_PROGRAMA_UF_ALIQUOTA, 1, "2|t|RJ|"},
    {CMD_REDUCAO_Z, 1, "02032026|101500|1|"},
    {CMD_REDUCAO_Z, 1, "02032026||0|"},
    {CMD_REDUCAO_Z, 1, "32132026|101500|0|"},
    {CMD_REIMPRESSAO_MFD, 1, "2|3|9|"},
    {CMD_REIMPRESSAO_MFD, 2, "0|9|3|"},
    {CMD_REIMPRESSAO_MFD, 2, "1|01032026|02032026|"},
    {CMD_RETORNA_UF_ALIQUOTA, 1, "0|S|"},
    {CMD_RETORNA_UF_ALIQUOTA, 1, "1|N|"},
    {CMD_RETORNA_UF_ALIQUOTA, 1, "1|T|"},
    {CMD_RETORNO_FALTA_ENERGIA, 1, "05032026|"},
    {CMD_RETORNO_FALTA_ENERGIA, 1, "PF|0|0|"},
    {CMD_SAIDA_MIL, 1, ""},
    {CMD_SAIDA_MIL, 1, "x|"},
    {CMD_SAIDA_MIT, 1, "05032026| |143000|VQ012345678901234567|12|"},
    {CMD_SAIDA_MIT, 1, "143000| "},
    {CMD_SAIDA_MIT, 1, "143000|v|05032026|VQ012345678901234567|1234|"},
    {CMD_SANGRIA, 2, "0|100|x|"},
    {CMD_SANGRIA, 2, "1|100|x|y|"},
    {CMD_SANGRIA, 2, "1|1|"},
    {CMD_SETA_TEMPO_OPERACIONAL, 1, "05132026|143000|"},
    {CMD_STATUS, 1, "\n\rCMD_STATUS"},
    {CMD_STATUS_FABRICANTE, 1, ""},
    {CMD_STATUS_FABRICANTE, 1, "x|"},
    {CMD_SYNC, 1, "\n\rCMD_SYNC"},
    {CMD_TESTE_DE_GUILHOTINA, 1, "2|1000000|10|"},
    {CMD_TESTE_DE_GUILHOTINA, 1, "2|1|10|"},
    {CMD_TESTE_DE_GUILHOTINA, 1, "2|999999|10|"},
    {CMD_TEST_MF_MFD_READ_WRITE, 1, "10|1|"},
    {CMD_TEST_MF_MFD_READ_WRITE, 1, "2|1|"},
    {CMD_TEST_MF_MFD_READ_WRITE, 1, "\n\rCMD_TEST_MF_MFD_READ_WRITE"},
    {CMD_UNKNOWN, 1, "\n\rCMD_UNKNOWN"},
    {CMD_UPLOAD_SB, 1, "\n\rCMD_UPLOAD_SB"},
    {CMD_VENDE_ITEM, 1, "12|abcdefgh|"},
    {CMD_VENDE_ITEM, 1, "789|"},
    {CMD_VENDE_ITEM, 1, "789|CAFE|"},
    {CMD_VENDE_ITEM_DETALHADO, 1, "\n\rcmd_default(157),"},
    {CMD_VENDE_ITEM_NF, 1, "2|100|"},
    {CMD_VENDE_ITEM_NF, 1, "3|100|"},
    {CMD_ZERA_CONFIGURACOES, 1, "0|0|0|0|"},
    {CMD_ZERA_CONFIGURACOES, 1, "0|0|1|0|"},
    {CMD_ZERA_CONFIGURACOES, 1, "0|0|7|0|"},
};

// Gives the full hour, with minutes and seconds zero: At(4, 3, 2014, 20) is 4 March 2014,
// 20:00:00.
RtcAbsoluteTime At(int day, int month, int year, int hour) {
  RtcAbsoluteTime t;
  t.Set(day, month, year, hour, 0, 0);
  return t;
}

// Fiscal-memory images: a small volume, one with registers of each kind
// the loaders read, the signed fixture.
std::vector<std::string> MfImages() {
  // The order matters to main: images[1], with the registers, goes into the tagged TDM, and
  // images[2], the signed one, is paired with the key text. New images belong after these three.
  std::vector<std::string> images;
  velqara::MfImageBuilder small("MFEX03");
  small.AddFile("/flash/cfg/mfaliquotas/0000", "rate")
      .AddFile("/flash/mfreducoesz/0000", std::string(40, 'z'));
  images.push_back(small.AddTrailer("<?xml version=\"1.0\"?><Info/>").bytes());

  velqara::MfTestImage registers;
  MFDadosECF ecf;
  // The setters take the length of the text without its closing zero, so the number must change
  // with the literal: the serial is two letters and 18 digits, hence 20.
  ecf.Set_Serial("VQ123456789012345678", 20);
  ecf.Set_Marca("VELQ", 4);
  ecf.Set_Modelo("VQ-7100 RX SZ", 13);
  ecf.Set_Tipo("ECF-IF", 6);
  MFDadosUsuario user;
  user.Set_CNPJ("12345678000195", 14);
  user.Set_IE("111222333444", 12);
  user.Set_UF("SP", 2);
  MFReducaoZ z1 = velqara::MakeReducaoZ(1, At(4, 3, 2014, 20));
  MFReducaoZ z2 = velqara::MakeReducaoZ(2, At(5, 3, 2014, 20));
  // z2 is the second register of its kind and so takes 1, where the first of each kind takes 0.
  registers.Add(&ecf, 0).Add(&user, 0).Add(&z1, 0).Add(&z2, 1);
  images.push_back(registers.bytes());
  images.push_back(velqara_test::SignedMfFixture());
  return images;
}

// Journals: the container test's record kinds, a journal of real command
// frames with compact items, the signed fixture.
std::vector<std::string> Journals() {
  using velqara_test::CommandEvent;
  using velqara_test::JournalFileBuilder;
  using velqara_test::MfdContainerBuilder;
  // The loop adds one journal per model at 0 and 1, the signed fixture follows at 2 and the replay
  // journal at 3. main relies on these positions, above all on the signed one at 2.
  std::vector<std::string> journals;

  const uint32_t day = At(4, 3, 2014, 9).Seconds();
  velqara_test::CompactItem item = {"7891234567890", "AGUA MINERAL", "UN",
                                    2000, 150, "T", 1, 3, 2, 'A'};
  // The code with letters and the KG quantity make this item differ from the all-digit one above,
  // so that both forms of code are in the journal.
  velqara_test::CompactItem coded = {"AB-12", "PAO", "KG", 1250, 990,
                                     "F", 1, 3, 2, 'T'};
  // Both passes write the same records; the model given to the container builder is what differs.
  for (MODELO_ECF model : {VQ7100RXSZ, VQ7100RXSZ_II}) {
    MfdContainerBuilder mfd(model);
    JournalFileBuilder rez;
    rez.Header(day, 1, 10, 1)
        .Snapshot(velqara_test::SnapshotWithCounter(COUNTER_COO, 10));
    // The running time of the logged commands, in seconds. It is used again after the loop, so the
    // second sub-file begins where the first one ends.
    uint32_t t = day;
    for (const FrameSeed& f : kFrames) {
      // CommandEvent is given a code and parameters but no layout version, so entries of another
      // version are left out. The skip also leaves t alone, which keeps the logged commands evenly
      // spaced.
      if (f.version != 1) continue;
      // The event carries two times one second apart and the next starts 60 seconds later, so they
      // never overlap: the first runs from 09:00:00 to 09:00:01, the second starts at 09:01:00.
      rez.Event(BOTH_TIMES_CMD, CommandEvent(f.code, f.params, t, t + 1));
      t += 60;
    }
    rez.RawRecord(LOG_ITEM_COMPACTED_2, velqara_test::CompactItemPayload(item))
        .RawRecord(LOG_ITEM_COMPACTED_2, velqara_test::CompactItemPayload(coded));
    mfd.SubFile(rez.content(), REZ_FILE);
    JournalFileBuilder rec;
    // With the events of the first sub-file this covers the three ways a command is logged here:
    // with two times, with one, and with none.
    rec.Header(t, 1, 40, 2)
        .Event(INIT_TIME_CMD, CommandEvent(CMD_LEITURA_X, "", t))
        .LongRecord(TIMELESS_CMD, velqara_test::CommandPayload(
                                      velqara_test::CommandFrame(CMD_REDUCAO_Z, "")));
    mfd.SubFile(rec.content(), REC_FILE);
    JournalFileBuilder ref;
    // Starts an hour after the second sub-file, so the times in the container keep rising.
    ref.Header(t + 3600, 2, 41, 2).Snapshot("FD|11|texto", false);
    mfd.SubFile(ref.content(), FD_REC_FILE);
    // Added after the three sub-files, so that it closes the container.
    mfd.Signature(velqara_test::ModelFooter());
    journals.push_back(Text(mfd.bytes()));
  }
  journals.push_back(velqara_test::SignedMfdFixture());
  // Two days of commands given as absolute seconds. 86400 seconds are one day, so the second
  // begins on 5 March 2014 at 09:00 and its CMD_REDUCAO_Z, at 86460, comes one minute later.
  journals.push_back(Text(velqara_test::ReplayJournal(
      {{day, 1, 10, {{CMD_ABRE_CUPOM, "", day + 60},
                     {CMD_VENDE_ITEM, "1|COCA|", day + 61},
                     {CMD_LEITURA_X, "", day + 120}}},
       {day + 86400, 2, 20, {{CMD_REDUCAO_Z, "", day + 86460}}}})));
  return journals;
}

// The journals with the option byte the journal targets read first.
std::vector<std::string> WithOptions(const std::vector<std::string>& journals) {
  std::vector<std::string> seeds;
  for (const std::string& journal : journals) {
    // The option is a char, so the addition puts exactly one byte in front, a zero byte included.
    // Each journal gives five seeds in a row: journal 2 with option 3, the third of the list, is
    // seed-12 (2 * 5 + 2).
    for (char options : {0, 1, 3, 5, 7}) seeds.push_back(options + journal);
  }
  return seeds;
}

// A document's code signed by the chip's document key, in both printed
// forms, each with the key texts: code, 0, modulus, 0, exponent.
std::vector<std::string> DocumentCodes() {
  // Zeroed first, so that the fields not set below and the rest of each text have a fixed value
  // when the block is signed.
  AssinaturaDigitalDados dados = {};
  strcpy(dados.CNPJ, "12345678000195");
  dados.COO = 4321;
  dados.DataHora.Set(5, 3, 2024, 14, 7, 9);
  strcpy(dados.NrFabr, "QX101100000000012345");
  dados.CupomStatus = CUPOM_STATUS_FECHADO;
  dados.ValorTotal = Financial(1234500);
  char block[ASSINATURA_DOC_SIZE] = {};
  std::vector<std::string> seeds;
  // A failure here or in the key export returns an empty list, for which Seeds creates the folder
  // but writes no file.
  if (AssinaturaDigital_Assina(dados, block) != 1) return seeds;
  // Room for 80 and 40 characters, each with its closing zero. The two parts are joined into one
  // code in the first seed.
  char first[81] = {}, second[41] = {};
  AssinaturaDigital_GetCodigoBarras(first, second, block);
  char base64[ASSINATURA_DOC_BASE64_SIZE + 1] = {};
  AssinaturaDigital_GetBase64(base64, block);
  RSA_KEY key;
  if (CSignature::Export_Document_Key(&key) != 1) return seeds;
  // Two hexadecimal digits per byte and a closing zero: 32 bytes need 65 characters, 4 bytes need
  // 9.
  char modulus[65], exponent[9];
  bin2hex(key.Modulo, 32, modulus, sizeof(modulus));
  bin2hex(key.Expoente, 4, exponent, sizeof(exponent));
  // The leading zero byte is built with a count because a string made from the literal "\0" would
  // be empty. It separates the code from the modulus, as the next one separates the modulus from
  // the exponent.
  const std::string keys = std::string(1, '\0') + modulus + '\0' + exponent;
  seeds.push_back(std::string(first) + second + keys);
  seeds.push_back(std::string(base64) + keys);
  return seeds;
}

// A CF-e document signed by the chip's file key, with the key text first.
std::string SignedCfe(const std::string& key) {
  // Ends exactly where the signature digits go, and tail begins right after them. A change of
  // spacing or line ends in either part changes the digest.
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<CFe>\n<infCFe "
      "versao=\"0.06\">\n<ide>\n<nCFe>000123</nCFe>\n</ide>\n<total>\n"
      "<vCFe>12,50</vCFe>\n</total>\n</infCFe>\n<AssinaturaDigital>\n"
      "<Assinatura>";
  const std::string tail = "</Assinatura>\n</AssinaturaDigital>\n</CFe>\n";
  unsigned char md5[16];
  // The digest is taken over the document with the signature element still empty, since the
  // signature cannot cover its own digits. A checker has to take the digits out again before it
  // compares.
  velqara_test::Md5Of(head + tail, md5);
  unsigned char crypt[128];
  // Holds 256 digits for the 128 signature bytes and a closing zero. It starts as zeros, so when
  // signing fails the seed is still a well-formed document with an empty signature.
  char hex[257] = {};
  if (CSignature::File(md5, crypt, 16) == 1) {
    CSignature::StreamHextoASCII(crypt, hex, 128);
  }
  return key + '\0' + head + hex + tail;
}

// The literals are split after an escape such as \x1B because a hexadecimal escape takes in every
// hexadecimal digit that follows: written in one piece, \x1BE would be read as a single, too large
// value.
std::vector<std::string> EscapeTexts() {
  return {"TEXTO SIMPLES\n",
          "\x1B" "E\x01NEGRITO\x1B" "E\x00\n",
          "\x1B" "a\x01" "CENTRO\x0A\x1B" "d\x03",
          "\x1D" "k\x02" "7891234567890\x00",
          "\x1D" "h\x50\x1D" "w\x02\x1D" "H\x02",
          "\x1C" "p\x01\x00",
          "\x1D" "v0\x00\x02\x00\x02\x00\xFF\x00\xFF\x00",
          "\x1B" "-\x01SUB\x1B" "-\x00\x1B" "4ITAL\x1B" "5",
          "\x1B" "!\x30" "GRANDE\x1B" "!\x00\x0F" "COND\x12",
          "\x0C\x1B" "m\x1B" "i\x07\x09\x0D"};
}

// The sample generator's files of `days` short business days (from 2 March
// 2026): journal, image, container and the key text that signed them
// (empty when it fails).
struct Sample {
  std::string mf, mfd, tdm, key;
};

Sample SmallSample(int days) {
  Sample sample;
  velqara_test::TempDir dir;
  velqara_sample::SampleOptions options;
  options.days = days;
  // Three receipts of three items make nine items a day, which keeps the seeds short for the
  // fuzzer to mutate.
  options.receiptsPerDay = 3;
  options.itemsPerReceipt = 3;
  velqara_sample::SampleFiles files;
  std::string error;
  // On failure the four texts stay empty, and main tests for that before using them, so the other
  // seeds are still written.
  if (!velqara_sample::WriteSample(options, dir.path(), &files, &error)) {
    fprintf(stderr, "sample: %s\n", error.c_str());
    ++g_failures;
    return sample;
  }
  // The files are read into strings while dir is alive, so nothing in the returned sample depends
  // on the folder.
  sample.mf = velqara_test::ReadFile(files.mf);
  sample.mfd = velqara_test::ReadFile(files.mfd);
  sample.tdm = velqara_test::ReadFile(files.tdm);
  sample.key = velqara_test::ReadFile(dir.File("sample_key.txt"));
  // Line ends at the end of the key file are not part of the key. Left in, they would stand before
  // the zero byte that ends the key text in the signed seeds.
  while (!sample.key.empty() && (sample.key.back() == '\n' ||
                                 sample.key.back() == '\r')) {
    sample.key.pop_back();
  }
  return sample;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  g_folder = argv[1];
  if (mkdir(g_folder.c_str(), 0700) != 0 && errno != EEXIST) {
    perror(argv[1]);
    return 1;
  }
  // The generator installs a crypto chip of its own: before this one.
  const Sample sample = SmallSample(1);
  // A local of main, so it lives through all the signing below. The key text on the next line has
  // to come from this same chip, or the signed fixtures would not match it.
  velqara::SoftwareCryptoChip chip;
  const std::string key = velqara_test::FileKeyText();

  std::vector<std::string> images = MfImages();
  std::vector<std::string> journals = Journals();

  const std::string tdm = velqara_test::SignedTdmFixture();
  // The two dates are the days of the two Z registers in images[1].
  const std::string tagged_tdm = velqara_test::SignedTaggedTdm(
      {{"a", At(4, 3, 2014, 12)}, {"b", At(5, 3, 2014, 12)}}, images[1]);
  // Each entry is the key text, a zero byte and then the signed file. The zero is a char, so it is
  // added as one byte.
  std::vector<std::string> signed_files = {
      key + '\0' + images[2], key + '\0' + journals[2], key + '\0' + tdm,
      key + '\0' + tagged_tdm};
  std::vector<std::string> containers = {tdm, tagged_tdm, journals[2],
                                         images[2]};
  // Bare files, without key or option byte: the pipeline target writes its whole input to a file
  // and tells an image by its first four bytes, MFEX, which a prefix would hide.
  std::vector<std::string> whole_inputs = {journals[0], journals[1],
                                           journals[3], tdm, tagged_tdm,
                                           images[1], images[2]};
  // The sample comes last in each list, so the indexes used above stay the same whether or not it
  // could be made.
  if (!sample.mfd.empty()) {
    images.push_back(sample.mf);
    journals.push_back(sample.mfd);
    for (const std::string* file : {&sample.mf, &sample.mfd, &sample.tdm}) {
      // Paired with the sample's own key, because the generator signed these files with its own
      // chip and not with the one above.
      signed_files.push_back(sample.key + '\0' + *file);
      containers.push_back(*file);
      whole_inputs.push_back(*file);
    }
  }

  Seeds("mf_image", images);
  Seeds("journal_walk", WithOptions(journals));
  Seeds("journal_records", WithOptions(journals));

  std::vector<std::string> items;
  velqara_test::CompactItem item = {"7891234567890", "AGUA MINERAL", "UN",
                                    2000, 150, "T", 1, 3, 2, 'A'};
  items.push_back(Text(velqara_test::CompactItemPayload(item)));
  item = {"AB-12", "PAO FRANCES", "KG", 1250, 990, "FS", 2, 3, 2, 'T'};
  items.push_back(Text(velqara_test::CompactItemPayload(item, 2)));
  // An item at the extremes: a description of 233 characters, the largest 24-bit value (16777215)
  // and the largest 32-bit value (4294967295).
  item = {"1", std::string(233, 'D'), "L", 0xFFFFFF, 0xFFFFFFFF, "IS", 31, 7, 7, 'A'};
  items.push_back(Text(velqara_test::CompactItemPayload(item)));
  Seeds("compact_item", items);

  std::vector<std::string> snapshots;
  {
    FiscalDataModel model;
    FiscalDataController controller;
    OwnModel own;  // a model of its own
    // The controller is bound to the model first, since the calls below change the model through
    // it.
    controller.Init(&model);
    model.Init(1);
    controller.InitMandatoryConfig();
    // Taken before anything is programmed. The second snapshot comes from the same model after the
    // changes, so the corpus has a nearly bare state and a filled one.
    snapshots.push_back(velqara::test::SnapshotText(model));
    controller.Contador_Set(COUNTER_COO, 1234);
    controller.ProgramaCnpjIeIm("12345678000195", "111222333444", "98765",
                                "SP", "@@@");
    model.ProgramaFormaDePagamento(2, "CARTAO", 6, 1, 0);
    controller.Totalizador_SetICMS(0, 1800, BC_IND_FISCAL);
    snapshots.push_back(velqara::test::SnapshotText(model));
  }
  snapshots.push_back(velqara_test::SnapshotWithCounter(COUNTER_CRZ, 7));
  Seeds("snapshot", snapshots);

  std::vector<std::string> frames;
  for (const FrameSeed& f : kFrames) {
    Bytes frame = velqara_test::CommandFrame(f.code, f.params);
    // The version is not part of what CommandFrame builds, so it goes in front as one byte. The
    // frame's last byte is dropped, so a frame of 12 bytes also gives a seed of 12 bytes.
    frames.push_back(std::string(1, static_cast<char>(f.version)) +
                     Text(Bytes(frame.begin() + 0, frame.end() - 1)));
  }
  Seeds("command_frame", frames);

  Seeds("esc_text", EscapeTexts());

  Seeds("input_signature", signed_files);
  Seeds("cfe_signature", {SignedCfe(key)});
  Seeds("document_code", DocumentCodes());
  Seeds("tdm", containers);
  Seeds("pipeline", whole_inputs);
  // The ranged exports: a journal of three days, each of them (and a day
  // after them) asked for, and the fixtures' journals.
  std::vector<std::string> ranged = WithOptions({journals[0], journals[2]});
  // Runs after the last signed seed is built, because the generator installs a crypto chip of its
  // own.
  const Sample three_days = SmallSample(3);
  if (!three_days.mfd.empty()) {
    // The ranged target takes the day from the low two bits and the first COO from the rest. 0 to
    // 3 pick each of its four days with COO 1; 9 is day 1 with COO 9 (1 + 2 * 4), and 22 is day 2
    // with COO 21 (1 + 5 * 4).
    for (char options : {0, 1, 2, 3, 9, 22}) {
      ranged.push_back(options + three_days.mfd);
    }
  }
  Seeds("ranged", ranged);
  return g_failures == 0 ? 0 : 1;
}
