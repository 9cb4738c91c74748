/*
 * Keeps the configuration values, finds an item default by its enumerator, and writes and reads
 * everything as one snapshot part. GetParDefaultItemCFe and GetParDefaultItemCFeSize act together
 * as a lookup table that the setters, Save and Load share. Save puts the identifier and version in
 * front of the values; Load follows the same order and fills in what an older version did not
 * hold.
 */
#include "fiscaldata/config.h"

#include <cstdio>
#include <cstring>

#include "fiscaldata/component_fields.h"
#include "fiscaldata/fiscal_data_components.h"
#include "foundation/rtc_time.h"
#include "storage/component_logger.h"

namespace {

// This is a single reading: the flag taken from it does not follow the clock afterwards.
int ClockSummerTime() {
  RtcAbsoluteTime now;
  now.GetCurrentDateTime();
  return now.GetHorarioVerao();
}

}  // namespace

Config::Config() {
  std::memset(m_SimboloMoeda, 0, sizeof(m_SimboloMoeda));
  m_TipoDeCabecalho = SEM_LOGOMARCA;
  m_bHorarioVerao = 0;
  bitmapHabilitado = 0;
  ClearItemDefaults();
}

int Config::Init() {
  std::memset(m_SimboloMoeda, 0, sizeof(m_SimboloMoeda));
  m_TipoDeCabecalho = SEM_LOGOMARCA;
  m_bHorarioVerao = ClockSummerTime();
  bitmapHabilitado = 0;
  ClearItemDefaults();
  return 0;
}

// Clearing the extra last byte too makes each default an empty terminated text.
void Config::ClearItemDefaults() {
  std::memset(m_Orig, 0, sizeof(m_Orig));
  std::memset(m_CST_ICMS, 0, sizeof(m_CST_ICMS));
  std::memset(m_CSOSN, 0, sizeof(m_CSOSN));
  std::memset(m_cMUNFG, 0, sizeof(m_cMUNFG));
  std::memset(m_cListServ, 0, sizeof(m_cListServ));
  std::memset(m_cServTribMun, 0, sizeof(m_cServTribMun));
  std::memset(m_cNatOp, 0, sizeof(m_cNatOp));
  std::memset(m_indIncFisc, 0, sizeof(m_indIncFisc));
}

int Config::Setm_SimboloMoeda(const char* a_sMoeda) {
  // The symbol keeps its terminator inside the 5 bytes.
  char symbol[m_SimboloMoeda_size];
  // A null symbol becomes an empty text, and the zero fill means no bytes of a longer old symbol
  // survive the copy below.
  velqara::CopyFixedText(symbol, a_sMoeda, m_SimboloMoeda_size - 1);
  symbol[m_SimboloMoeda_size - 1] = '\0';
  // A loaded symbol may fill all 5 bytes without a terminator, so its length is measured within
  // the array.
  int stored = velqara::FixedTextLength(m_SimboloMoeda, m_SimboloMoeda_size);
  // Without the length test, "R$" would pass as equal to a stored "R", since only the stored
  // length is compared.
  if (static_cast<int>(std::strlen(symbol)) == stored &&
      std::memcmp(symbol, m_SimboloMoeda, stored) == 0) {
    return 0;
  }
  std::memcpy(m_SimboloMoeda, symbol, sizeof(m_SimboloMoeda));
  return 1;
}

// The pointer leads into the object itself, and null doubles as the range check for both setters.
char* Config::GetParDefaultItemCFe(EParItemCFe a_eParametro) {
  switch (a_eParametro) {
    case ORIG: return m_Orig;
    case CST_ICMS: return m_CST_ICMS;
    case CSOSN: return m_CSOSN;
    case CMUNFG: return m_cMUNFG;
    case CLISTSERV: return m_cListServ;
    case CSERVTRIBMUN: return m_cServTribMun;
    case CNATOP: return m_cNatOp;
    case INDINCFISC: return m_indIncFisc;
    default: return nullptr;
  }
}

// Widths leave out the terminator, so field[width] is the last byte of the array. Each case must
// match the array returned by GetParDefaultItemCFe, or writes would overrun it.
int Config::GetParDefaultItemCFeSize(EParItemCFe a_eParametro) const {
  switch (a_eParametro) {
    case ORIG: return m_Orig_Size;
    case CST_ICMS: return m_CST_ICMS_Size;
    case CSOSN: return m_CSOSN_Size;
    case CMUNFG: return m_cMUNFG_Size;
    case CLISTSERV: return m_cListServ_Size;
    case CSERVTRIBMUN: return m_cServTribMun_Size;
    case CNATOP: return m_cNatOp_Size;
    case INDINCFISC: return m_indIncFisc_Size;
    default: return 0;
  }
}

int Config::SetParDefaultItemCFe(EParItemCFe a_eParametro,
                                 const char* a_sParametro) {
  char* field = GetParDefaultItemCFe(a_eParametro);
  if (field == nullptr) return 0;
  int width = GetParDefaultItemCFeSize(a_eParametro);
  // A null text clears the default and still answers 1.
  velqara::CopyFixedText(field, a_sParametro, width);
  field[width] = '\0';
  return 1;
}

int Config::SetParDefaultItemCFe(EParItemCFe a_eParametro, int a_iParametro) {
  char* field = GetParDefaultItemCFe(a_eParametro);
  if (field == nullptr) return 0;
  // At width 3, 41 is stored as "041" and 1234 as "123".
  int width = GetParDefaultItemCFeSize(a_eParametro);
  // snprintf keeps the first `width` characters of a longer number.
  std::snprintf(field, width + 1, "%0*d", width, a_iParametro);
  return 1;
}

int Config::Save(ComponentLogger* a_pComponent) const {
  a_pComponent->SetField(static_cast<int>(FDC_CONFIG));
  a_pComponent->SetField(static_cast<int>(m_nVersaoFD));
  a_pComponent->SetField(m_SimboloMoeda, m_SimboloMoeda_size);
  a_pComponent->SetField(static_cast<int>(m_TipoDeCabecalho));
  a_pComponent->SetField(m_bHorarioVerao);
  // The lookup is not const because it returns writable arrays; here they are just passed on to be
  // written.
  Config* self = const_cast<Config*>(this);
  // The loop needs consecutive enumerators, and their order is the field order in the record:
  // reordering them would misread stored snapshots.
  for (int p = ORIG; p <= INDINCFISC; ++p) {
    EParItemCFe parametro = static_cast<EParItemCFe>(p);
    a_pComponent->SetField(self->GetParDefaultItemCFe(parametro),
                           GetParDefaultItemCFeSize(parametro));
  }
  a_pComponent->SetField(bitmapHabilitado);
  return 1;
}

int Config::Load(ComponentLogger* a_pComponent) {
  if (a_pComponent->GetFieldInteger(-1) != FDC_CONFIG) return 0;
  int version = a_pComponent->GetFieldInteger(-1);
  velqara::ReadFixedTextField(a_pComponent, m_SimboloMoeda, m_SimboloMoeda_size);
  m_TipoDeCabecalho =
      static_cast<ETipoDeCabecalho>(a_pComponent->GetFieldInteger(-1));
  // A field that the version lacks must not be read at all, or every later value would be taken
  // from the wrong field.
  if (version < 2) {
    m_bHorarioVerao = ClockSummerTime();
  } else {
    m_bHorarioVerao = a_pComponent->GetFieldBOOL(-1);
  }
  if (version < 3) {
    ClearItemDefaults();
  } else {
    for (int p = ORIG; p <= INDINCFISC; ++p) {
      EParItemCFe parametro = static_cast<EParItemCFe>(p);
      char* field = GetParDefaultItemCFe(parametro);
      int width = GetParDefaultItemCFeSize(parametro);
      // A text of full width arrives without a terminator, so the next line adds it.
      velqara::ReadFixedTextField(a_pComponent, field, width);
      field[width] = '\0';
    }
  }
  // The conditional reads the field just for version 4 and up.
  bitmapHabilitado = version < 4 ? 0 : a_pComponent->GetFieldBOOL(-1);
  return 1;
}
