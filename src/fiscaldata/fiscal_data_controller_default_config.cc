// The default configuration of a new printer (also given to the live model
// by the fiscal-memory reading report), the unprogramming of configuration
// entries that were never used, and the reset of unsafe fiscal data.

#include <cstring>

#include "fiscaldata/fiscal_data_controller.h"
#include "modes/cmbd_test_switches.h"
#include "modes/mode_requests.h"
#include "platform/os/kernel.h"
#include "storage/mf_manager.h"

namespace {

// Set by the first default configuration of the process; never reset.
BOOL bDefault GUARDED_BY(mutexFD) = 0;

// The fixed tax situations at positions 30 to 38 of both fiscal tax bases:
// F (substitution), I (exempt), N (not taxed), three of each.
constexpr int kPrimeiraPosicaoFixa = 30;
constexpr int kPosicoesFixas = 9;
constexpr const char* kNomesICMS[kPosicoesFixas] = {
    "F1", "F2", "F3", "I1", "I2", "I3", "N1", "N2", "N3"};
constexpr const char* kNomesISSQN[kPosicoesFixas] = {
    "FS1", "FS2", "FS3", "IS1", "IS2", "IS3", "NS1", "NS2", "NS3"};

constexpr char kFundoDeTroco[] = "FUNDO DE TROCO";
constexpr char kSangria[] = "SANGRIA";
constexpr char kDinheiro[] = "Dinheiro";
constexpr char kParametrosProgramados[] = "Par\xE2metros Programados";
constexpr char kMoeda[] = "R$";
constexpr char kVersaoSB[] = "01.00.02";
// The GT coding word of a new printer: ten different upper-case letters,
// one for each decimal digit.
constexpr char kCodificacaoGTPadrao[] = "VELQRAFSXT";

constexpr int TextSize(const char* text) {
  return *text == '\0' ? 0 : 1 + TextSize(text + 1);
}

// Rates and non-fiscal totalizers that may be unprogrammed: the fixed tax
// situations (30 onwards) and the change fund and withdrawal (0 and 1) are
// kept.
constexpr int kUltimaAliquota = 29;
constexpr int kPrimeiroTotNFLivre = 2;
constexpr int kUltimoTotNF = 29;
constexpr int kPrimeiroMeioPagtoLivre = 1;
constexpr int kPrimeiroRGLivre = 1;

}  // namespace

int FiscalDataController::InitDefaultConfig() {
  ControllerLock lock;
  if (bDefault == 1) return 0;
  bDefault = 1;

  m_FiscalDataModel->Init(1);
  CmbdTestReset();
  InitMandatoryConfig();
  Contador_InsereQtdCOOAutorizados(999999999);

  for (int i = 0; i < kPosicoesFixas; ++i) {
    Totalizador_ProgramaTotalizador(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ICMS,
                                    kPrimeiraPosicaoFixa + i, 0, kNomesICMS[i],
                                    TextSize(kNomesICMS[i]), 0, 0);
    Totalizador_ProgramaTotalizador(BC_IND_FISCAL, BC_IND_FISCAL_BI_IND_ISSQN,
                                    kPrimeiraPosicaoFixa + i, 0,
                                    kNomesISSQN[i], TextSize(kNomesISSQN[i]),
                                    0, 0);
  }
  Totalizador_ProgramaTotalizador(BC_IND_NAO_FISCAL,
                                  BC_IND_NAO_FISCAL_BI_ENTRADA, 0, 0,
                                  kFundoDeTroco, TextSize(kFundoDeTroco), 0, 1);
  Totalizador_ProgramaTotalizador(BC_IND_NAO_FISCAL, BC_IND_NAO_FISCAL_BI_SAIDA,
                                  1, 0, kSangria, TextSize(kSangria), 0, 1);

  BaseFormasPagamento_SetMeioPagamento(0, 0, kDinheiro, TextSize(kDinheiro),
                                       0);
  // The report type's name is programmed with its terminator: 23 bytes,
  // the whole width of the name.
  BaseRelGerencial_SetTipoRG(0, kParametrosProgramados,
                             static_cast<int>(sizeof(kParametrosProgramados)));

  m_MFManager.SetInit(0);
  LoadMF();

  CodificacaoGT_SetCodificacaoGT(kCodificacaoGTPadrao,
                                 TextSize(kCodificacaoGTPadrao));
  Conf_SetMoeda(kMoeda);

  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  m_FiscalDataModel->GetJornada()->StartTempoOperacionalStart(now);

  Cupom_InitCupom();
  InfoMFD_RefreshPercentualLivreMFD();
  DadosECF_SetVersaoSB(kVersaoSB, TextSize(kVersaoSB));

  MarkFiscalDataModelChanged();
  std::memcpy(static_cast<void*>(&g_FiscalDataModelCopy),
              static_cast<const void*>(&g_FiscalDataModel),
              sizeof(FiscalDataModel));
  m_FiscalDataModel->UpdateHash();
  return 0;
}

int FiscalDataController::ZeraConfiguracoes(int a_bAliquotas, int a_bMeioPagto,
                                            int a_bTotNF, int a_bRelGer) {
  const Financial zero;
  if (a_bAliquotas == 1) {
    const int bases[] = {BC_IND_FISCAL_BI_IND_ICMS, BC_IND_FISCAL_BI_IND_ISSQN};
    for (int base : bases) {
      for (int i = 0; i <= kUltimaAliquota; ++i) {
        if (Totalizador_GetTotProgramado(BC_IND_FISCAL, base, i) == 1 &&
            Totalizador_GetTot(BC_IND_FISCAL, base, i) == zero &&
            !Totalizador_DesProgramaTotalizador(BC_IND_FISCAL, base, i)) {
          return 0;
        }
      }
    }
  }
  if (a_bMeioPagto == 1) {
    for (int i = kPrimeiroMeioPagtoLivre;
         i < BaseFormasPagamento::kNumeroFormasPagamento; ++i) {
      if (BaseFormasPagamento_GetMeioPagamentoProgramado(i) == 1 &&
          BaseFormasPagamento_GetFPTotal(i) == zero &&
          !BaseFormasPagamento_DesProgramaMeioPagamento(i)) {
        return 0;
      }
    }
  }
  if (a_bTotNF == 1) {
    const int bases[] = {BC_IND_NAO_FISCAL_BI_ENTRADA,
                         BC_IND_NAO_FISCAL_BI_SAIDA};
    for (int base : bases) {
      for (int i = kPrimeiroTotNFLivre; i <= kUltimoTotNF; ++i) {
        if (Totalizador_GetTotProgramado(BC_IND_NAO_FISCAL, base, i) == 1 &&
            Totalizador_GetTot(BC_IND_NAO_FISCAL, base, i) == zero &&
            !Totalizador_DesProgramaTotalizador(BC_IND_NAO_FISCAL, base, i)) {
          return 0;
        }
      }
    }
  }
  if (a_bRelGer == 1) {
    int programados = BaseRelGerencial_GetNumeroRGProgramados();
    for (int i = kPrimeiroRGLivre; i < programados; ++i) {
      if (!BaseRelGerencial_DesProgramaRG(i)) return 0;
    }
  }
  return 1;
}

void FiscalDataController::InitUnsafeFiscalData() { Cupom_InitCupom(); }
