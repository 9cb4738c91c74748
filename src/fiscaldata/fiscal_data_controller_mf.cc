// The controller's bridge to the fiscal memory: per register kind a store
// (built from the bound model, stamped, written as the folder's next
// register), a count and a load, all over the process-wide m_MFManager.

#include <cstring>
#include <memory>
#include <new>

#include "fiscaldata/fiscal_data_controller.h"
#include "fiscaldata/mf_reducao_z.h"
#include "modes/mode_requests.h"
#include "storage/mf_manager.h"
#include "storage/mf_public_keys.h"
#include "storage/mf_registers.h"
#include "storage/mf_settings_registers.h"

namespace {

// The basic-software version that the store writes, whatever the model
// holds.
const char kVersaoSB[] = "01.00.02";
// Buffers of the texts the stores take from the model: the coding word
// hands 10 bytes on, the currency symbol 5 (so at most 4 characters).
const int kCodificacaoBuffer = 10;
const int kMoedaBuffer = 5;

int CountOf(MFRegisterType type) {
  int count = m_MFManager.GetFolderInfo(type);
  // The count comes from a file name of the memory: never below 0.
  return count < 0 ? 0 : count;
}

// Register `Index` into reg; the folder table first when asked.
int LoadRegister(MFRegister* reg, int Index, bool refresh_folders) {
  if (reg == nullptr) return 1;
  if (refresh_folders) m_MFManager.LoadFolders();
  reg->Set_RegIndex(Index);
  return m_MFManager.MFRead(reg);
}

}  // namespace

namespace {

// StampRegistersAt's write time, for the thread that named it and the
// controller it named it on; each thread has its own, so none is shared.
struct ThreadRegisterStamp {
  const FiscalDataController* controller = nullptr;
  uint32_t seconds = 0;
};
thread_local ThreadRegisterStamp t_register_stamp;

}  // namespace

void FiscalDataController::StampRegistersAt(RtcAbsoluteTime at) {
  t_register_stamp.controller = at.Seconds() == 0 ? nullptr : this;
  t_register_stamp.seconds = at.Seconds();
}

int FiscalDataController::WriteNextRegister(MFRegister* reg) {
  m_MFManager.LoadFolders();
  RtcAbsoluteTime at;
  if (t_register_stamp.controller == this) at = t_register_stamp.seconds;
  return m_MFManager.MFWrite(reg, at);
}

void FiscalDataController::SetCrzMovimentoVersaoDefault(
    MFRegister& mfRegister) {
  int verao = GetHorarioVeraoFromRtc();
  mfRegister.Set_dataMovimento(Jornada_GetDataMovimento(), verao);
  // No Z time: the all-zero date is refused and only the flag is kept.
  mfRegister.Set_timeReducaoZ(0, 0, 0, 0, 0, 0, verao);
  mfRegister.Set_CRC(0);
  mfRegister.Set_CRZ(Contador_Get(COUNTER_CRZ));
}

// ---- Grand-total coding word ----

int FiscalDataController::CodGT_MFStore() {
  MFCodificacaoGT reg;
  char codificacao[kCodificacaoBuffer];
  std::memset(codificacao, 0, sizeof(codificacao));
  CodificacaoGT_GetCodificacaoGT(codificacao, kCodificacaoBuffer);
  reg.Set_Codificacao(codificacao, kCodificacaoBuffer);
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::CodGT_MFGetRegistersCount() {
  return CountOf(MFCODIFICACAOGT);
}

int FiscalDataController::CodGT_MFLoad(MFCodificacaoGT* reg, int Index) {
  return LoadRegister(reg, Index, false);
}

// ---- CTM counter ----

int FiscalDataController::CTM_MFStore() {
  MFContadorCTM reg;
  reg.Set_CTM(Contador_Get(COUNTER_CTM));
  reg.Set_CRO(Contador_Get(COUNTER_CRO));
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::CTM_MFGetRegistersCount() {
  return CountOf(MFCONTADORCTM);
}

int FiscalDataController::CTM_MFLoad(MFContadorCTM* reg, int Index) {
  return LoadRegister(reg, Index, false);
}

// ---- Printer identification ----

int FiscalDataController::DadosECF_MFStore() {
  MFDadosECF reg;
  DadosECF* ecf = m_FiscalDataModel->GetDadosECF();
  reg.Set_Marca(ecf->Getm_sMarca(), ecf->Getm_sMarcaSize());
  reg.Set_Modelo(ecf->Getm_sModelo(), ecf->Getm_sModeloSize());
  reg.Set_Tipo(ecf->Getm_sTipo(), ecf->Getm_sTipoSize());
  reg.Set_Serial(ecf->Getm_sNumSerie(), ecf->Getm_sNumSerieSize());
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::DadosECF_MFGetRegistersCount() {
  return CountOf(MFDADOSECF);
}

int FiscalDataController::DadosECF_MFLoad(MFDadosECF* reg, int Index) {
  return LoadRegister(reg, Index, false);
}

// ---- Taxpayer ----

int FiscalDataController::DadosContribuinte_MFStore(int a_iTipoUsuario) {
  MFDadosUsuario reg;
  DadosContribuinte contribuinte = *m_FiscalDataModel->GetDadosContribuinte();
  reg.Set_CNPJ(contribuinte.Getm_CNPJ(), contribuinte.Getm_CNPJ_size());
  reg.Set_IM(contribuinte.Getm_IM(), contribuinte.Getm_IM_size());
  reg.Set_IE(contribuinte.Getm_IE(), contribuinte.Getm_IE_size());
  reg.Set_UF(contribuinte.getUF(), contribuinte.getUF_size());
  reg.Set_SiglaMun(contribuinte.GetSiglaMun(), contribuinte.GetSiglaMun_size());
  reg.Set_TipoUsuario(a_iTipoUsuario);
  reg.Set_Flags(contribuinte.getFlag(), contribuinte.getFlag_size());
  SetCrzMovimentoVersaoDefault(reg);
  reg.Set_CRO(Contador_Get(COUNTER_CRO));
  return WriteNextRegister(&reg);
}

int FiscalDataController::DadosContribuinte_MFGetRegistersCount() {
  return CountOf(MFDADOSUSUARIO);
}

int FiscalDataController::DadosContribuinte_MFLoad(MFDadosUsuario* reg,
                                                   int Index) {
  return LoadRegister(reg, Index, false);
}

// ---- Journal re-print ----

int FiscalDataController::DadosReimpressao_MFStore() {
  MFFitaDetalhe reg;
  reg.Set_CFD(Contador_Get(COUNTER_CFD));
  reg.Set_ulFirstCOO(DadosReimpressao_GetCOOInicial());
  reg.Set_ulLastCOO(DadosReimpressao_GetCOOFinal());
  // The re-print keeps its own summer-time flag.
  reg.Set_dataReimpressao(DadosReimpressao_GetData(),
                          DadosReimpressao_GetHorarioVerao());
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::DadosReimpressao_MFGetRegistersCount() {
  return CountOf(MFFITADETALHE);
}

int FiscalDataController::DadosReimpressao_MFLoad(MFFitaDetalhe* reg,
                                                  int Index) {
  return LoadRegister(reg, Index, false);
}

// ---- Interventions ----

int FiscalDataController::Intervencoes_MFStore(int srcTipo,
                                               RtcAbsoluteTime DataHoraInt) {
  MFIntervencoes reg;
  reg.Set_Tipo(static_cast<eIntervType>(srcTipo));
  reg.Set_COO(Contador_Get(COUNTER_COO));
  reg.Set_CRO(Contador_Get(COUNTER_CRO));
  reg.Set_CRZInt(Contador_Get(COUNTER_CRZ));
  reg.Set_timeIntervencao(DataHoraInt, GetHorarioVeraoFromRtc());
  SetCrzMovimentoVersaoDefault(reg);
  reg.Set_FlagPerdaMT((GetFlagFiscalMode() & MC_MBT_NVRAM_ERROR) != 0 ? 1 : 0);
  return WriteNextRegister(&reg);
}

int FiscalDataController::Intervencoes_MFGetRegistersCount() {
  return CountOf(MFINTERVENCOES);
}

int FiscalDataController::Intervencoes_MFLoad(MFIntervencoes* reg, int Index) {
  return LoadRegister(reg, Index, false);
}

// ---- Currency ----

int FiscalDataController::Moeda_MFStore() {
  MFMoedas reg;
  char moeda[kMoedaBuffer];
  std::memset(moeda, 0, sizeof(moeda));
  Conf_GetMoeda(moeda, kMoedaBuffer);
  reg.Set_Moeda(moeda, kMoedaBuffer);
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::Moeda_MFGetRegistersCount() {
  return CountOf(MFMOEDAS);
}

int FiscalDataController::Moeda_MFLoad(MFMoedas* reg, int Index) {
  return LoadRegister(reg, Index, false);
}

// ---- Basic software ----

int FiscalDataController::SB_MFStore() {
  MFSoftwareBasico reg;
  reg.Set_VersaoSB(kVersaoSB, static_cast<int>(sizeof(kVersaoSB)) - 1);
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::SB_MFGetRegistersCount() {
  return CountOf(MFSOFTWAREBASICO);
}

int FiscalDataController::SB_MFLoad(MFSoftwareBasico* reg, int Index) {
  return LoadRegister(reg, Index, false);
}

// ---- Tax rates ----

int FiscalDataController::Totalizador_MFStore(int srcIndiceAliquota,
                                              int srcImposto,
                                              double srcValorPercentual) {
  MFAliquotas reg;
  reg.Set_IndiceAliquota(srcIndiceAliquota);
  reg.Set_Imposto(srcImposto);
  reg.Set_ValorPercentual(srcValorPercentual);
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::Totalizador_MFGetRegistersCount() {
  return CountOf(MFALIQUOTAS);
}

int FiscalDataController::Totalizador_MFLoad(MFAliquotas* reg, int Index) {
  return LoadRegister(reg, Index, false);
}

// ---- Payment methods ----

int FiscalDataController::MeioPagamento_MFStore(int srcIndice, char* srcNome,
                                                int srcNomeSize,
                                                int srcVinculacaoCCD) {
  MFMeioPagamento reg;
  reg.Set_Indice(srcIndice);
  reg.Set_Nome(srcNome, srcNomeSize);
  reg.Set_VinculacaoCCD(srcVinculacaoCCD);
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::MeioPagamento_MFGetRegistersCount() {
  return CountOf(MFMEIOPAGAMENTO);
}

int FiscalDataController::MeioPagamento_MFLoad(MFMeioPagamento* reg,
                                               int Index) {
  return LoadRegister(reg, Index, false);
}

// ---- Public keys ----

int FiscalDataController::PublicKeys_MFStore() {
  MFPublicKeys reg;
  // A device that exports nothing leaves the cleared table; the register is
  // written all the same.
  reg.Set_Keys();
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::PublicKeys_MFGetRegistersCount() {
  return CountOf(MFCHAVESPUBLICAS);
}

int FiscalDataController::PublicKeys_MFLoad(MFPublicKeys* reg, int Index) {
  return LoadRegister(reg, Index, true);
}

// ---- Operating modes ----

int FiscalDataController::Mode_MFStore(MFMode* mode) {
  if (mode == nullptr) return 0;
  MFMode reg;
  int entering = 0;
  ModeManagerDataStruct record;
  std::memset(&record, 0, sizeof(record));
  mode->GetMode(&entering, &record);
  reg.SetMode(entering, &record);
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::Mode_MFGetRegistersCount() {
  return CountOf(MFMODO);
}

int FiscalDataController::Mode_MFLoad(MFMode* reg, int Index) {
  return LoadRegister(reg, Index, true);
}

// ---- Transmission to the tax authority ----

int FiscalDataController::Fisco_MFStore(MFFisco* Fisco) {
  if (Fisco == nullptr) return 0;
  SetCrzMovimentoVersaoDefault(*Fisco);
  return WriteNextRegister(Fisco);
}

int FiscalDataController::Fisco_MFGetRegistersCount() {
  return CountOf(MFFISCO);
}

int FiscalDataController::Fisco_MFLoad(MFFisco* reg, int Index) {
  return LoadRegister(reg, Index, true);
}

// ---- Priority ----

int FiscalDataController::Priority_MFStore(MFPriority* priority) {
  if (priority == nullptr) return 0;
  MFPriority reg;
  int value = 0;
  priority->GetPriority(&value);
  reg.SetPriority(value);
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::Priority_MFGetRegistersCount() {
  return CountOf(MFPRIORITY);
}

int FiscalDataController::Priority_MFLoad(MFPriority* reg, int Index) {
  return LoadRegister(reg, Index, true);
}

// ---- Paper cutter ----

int FiscalDataController::Guilhotina_MFStore(int a_iSetCutType,
                                             int a_nPaperBackConfig) {
  MFGuilhotina reg;
  reg.SetPaperCutType(a_iSetCutType);
  reg.SetPaperBackConfig(a_nPaperBackConfig);
  SetCrzMovimentoVersaoDefault(reg);
  return WriteNextRegister(&reg);
}

int FiscalDataController::Guilhotina_MFGetRegistersCount() {
  return CountOf(MFGUILHOTINA);
}

int FiscalDataController::Guilhotina_MFLoad(MFGuilhotina* reg, int Index) {
  return LoadRegister(reg, Index, false);
}

// ---- Hardware flags ----

int FiscalDataController::Hardware_MFStore(MFHardware* mfHardware) {
  if (mfHardware == nullptr) return 0;
  SetCrzMovimentoVersaoDefault(*mfHardware);
  return WriteNextRegister(mfHardware);
}

int FiscalDataController::Hardware_MFGetRegistersCount() {
  return CountOf(MFHARDWARE);
}

int FiscalDataController::Hardware_MFLoad(MFHardware* reg, int Index) {
  return LoadRegister(reg, Index, true);
}

// ---- Memory test flags ----

int FiscalDataController::CMBDTest_MFStore(MFCmbdTest* test) {
  if (test == nullptr) return 0;
  SetCrzMovimentoVersaoDefault(*test);
  return WriteNextRegister(test);
}

int FiscalDataController::CMBDTest_MFGetRegistersCount() {
  return CountOf(MFCMBDTEST);
}

int FiscalDataController::CMBDTest_MFLoad(MFCmbdTest* reg, int Index) {
  return LoadRegister(reg, Index, true);
}

// ---- Z reductions ----

int FiscalDataController::ReducaoZ_MFStore(RtcAbsoluteTime timeInicioEmissao,
                                           int a_bRTDValid) {
  // The register carries a whole accounting base: too large for the
  // command executor's stack.
  std::unique_ptr<MFReducaoZ> reg(new (std::nothrow) MFReducaoZ);
  int written = 0;
  if (reg) {
    reg->Init();
    reg->Set_BaseContabil(
        m_FiscalDataModel->GetBaseContabil(BC_IND_FISCAL_ULTIMA_RZ), 0);
    for (int i = 0; i < MFReducaoZ::kNumberOfContadores; ++i) {
      reg->Set_Contadores(m_FiscalDataModel->GetContador(i), i);
    }
    reg->Set_SomaTotalizadores(
        Totalizador_GetSomaTotNF(BC_IND_NAO_FISCAL_ULTIMA_RZ,
                                 BC_IND_NAO_FISCAL_BI_ENTRADA),
        ENTRADA);
    reg->Set_SomaTotalizadores(
        Totalizador_GetSomaTotNF(BC_IND_NAO_FISCAL_ULTIMA_RZ,
                                 BC_IND_NAO_FISCAL_BI_SAIDA),
        SAIDA);
    reg->Set_SomaTotalizadores(
        Totalizador_GetSoma_TotTrib(BC_IND_FISCAL_ULTIMA_RZ,
                                    BC_IND_FISCAL_BI_IND_ICMS),
        ULT_RZ_ICMS);
    reg->Set_SomaTotalizadores(
        Totalizador_GetSoma_TotTrib(BC_IND_FISCAL_ULTIMA_RZ,
                                    BC_IND_FISCAL_BI_IND_ISSQN),
        ULT_RZ_ISSQN);
    reg->Set_SomaTotalizadores(Totalizador_GetGT(), GT_FISCAL_ACUM);

    char moeda[kMoedaBuffer];
    std::memset(moeda, 0, sizeof(moeda));
    Conf_GetMoeda(moeda, kMoedaBuffer);
    reg->Set_Moeda(moeda, kMoedaBuffer);
    reg->Set_TR(a_bRTDValid);

    RtcAbsoluteTime movimento = Jornada_GetDataMovimento();
    if (movimento.Seconds() == 0) movimento = timeInicioEmissao;
    reg->Set_dataMovimento(movimento, Conf_GetHorarioVerao());
    int verao = GetHorarioVeraoFromRtc();
    reg->Set_timeStampInicioEmissao(timeInicioEmissao, verao);
    reg->Set_timeReducaoZ(timeInicioEmissao, verao);
    reg->Set_CRC(0);
    reg->Set_CRZ(Contador_Get(COUNTER_CRZ));
    written = WriteNextRegister(reg.get());
  }
  // Signalled whether or not the register was written.
  if (Info_GetRZRestantes() <= 0) SetMFMaxRZError();
  return written;
}

int FiscalDataController::ReducaoZ_MFGetRegistersCount() {
  return CountOf(MFREDUCOESZ);
}

int FiscalDataController::ReducaoZ_MFLoad(MFReducaoZ* reg, int Index) {
  return LoadRegister(reg, Index, false);
}
