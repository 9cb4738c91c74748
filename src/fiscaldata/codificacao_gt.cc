/*
 * Codes the digits of a value through a ten-byte word and carries the word, its recording time and
 * its flag through the snapshot. The public coding methods check sizes first, let Code fill a
 * local buffer, and then pad or terminate the result for the caller. Coding does not consult the
 * programmed flag: it uses whatever word is stored, and the zero bytes left by Init give an empty
 * text.
 */
#include "fiscaldata/codificacao_gt.h"

#include <cstring>

#include "fiscaldata/component_fields.h"
#include "fiscaldata/fiscal_data_components.h"
#include "storage/component_logger.h"

namespace {

// The coded text is built in 20 bytes: at most 19 letters and a terminator.
constexpr int kWorkSize = 20;
// This limits the characters of the input, separators included, not the letters produced.
constexpr int kLongestValue = 24;
constexpr int kSmallestOutput = 18;
constexpr int kCodedGTLetters = 18;
// Room for the grand total written with two decimals.
constexpr int kGTTextSize = 40;

// Codes at most `size` characters of `value` (stopping at its terminator)
// into `work`, which is zeroed first; returns the length of the coded text
// as a string (a letter of the word that is zero ends it).
int Code(const char* word, const char* value, int size, char* work) {
  std::memset(work, 0, kWorkSize);
  int letters = 0;
  for (int i = 0; i < size && value[i] != '\0' && letters < kWorkSize - 1;
       ++i) {
    // With the word "ABCDEFGHIJ", "1.05" becomes "BAF": the point takes no place in the output.
    if (value[i] >= '0' && value[i] <= '9') work[letters++] = word[value[i] - '0'];
  }
  return static_cast<int>(std::strlen(work));
}

}  // namespace

CodificacaoGT::CodificacaoGT() { Init(); }

int CodificacaoGT::Init() {
  std::memset(m_sGT, 0, sizeof(m_sGT));
  m_bGTProgramado = 0;
  m_DataHoraGravacao = 0ul;
  return 0;
}

int CodificacaoGT::Setm_sCodificacaoGT(const char* a_sValor, int a_iSizeValor) {
  if (a_iSizeValor != m_GT_SIZE || a_sValor == nullptr) {
    m_bGTProgramado = 0;
    return 0;
  }
  // The word fills all ten bytes and has no terminator, so m_sGT must be handled by size and never
  // as a C string.
  std::memcpy(m_sGT, a_sValor, m_GT_SIZE);
  m_DataHoraGravacao.GetCurrentDateTime();
  m_bGTProgramado = 1;
  return 1;
}

char* CodificacaoGT::Getm_sCodificacaoGT(char* a_sOut, int a_iSize) const {
  if (a_iSize >= m_GT_SIZE) {
    // A size of exactly 10 leaves no room for a terminator; a caller that wants a text needs at
    // least 11.
    std::memset(a_sOut, 0, a_iSize);
    velqara::CopyFixedText(a_sOut, m_sGT, m_GT_SIZE);
  }
  return a_sOut;
}

char* CodificacaoGT::Getm_sGTCodificado(const char* a_sValor, int a_iSizeValor,
                                        char* a_sValorCodificado,
                                        int a_iSizeValorCodificado) const {
  if (a_iSizeValor <= 0 || a_iSizeValor > kLongestValue ||
      a_iSizeValorCodificado < kSmallestOutput) {
    return a_sValorCodificado;
  }
  char work[kWorkSize];
  std::memset(a_sValorCodificado, 0, a_iSizeValorCodificado);
  int length = Code(m_sGT, a_sValor, a_iSizeValor, work);
  int out = 0;
  // Three letters get 15 pad letters in front; 18 or 19 letters get none.
  for (int pad = length; pad < kCodedGTLetters; ++pad) {
    a_sValorCodificado[out++] = m_sGT[0];
  }
  // In an 18-byte output the letters take every byte and no terminator follows.
  for (int i = 0; i < length && out < a_iSizeValorCodificado; ++i) {
    a_sValorCodificado[out++] = work[i];
  }
  return a_sValorCodificado;
}

char* CodificacaoGT::Getm_sGTCodificado(const Financial& a_GT,
                                        char* a_sGTCodificado,
                                        int a_iSizeGTCodificado) const {
  char gt[kGTTextSize];
  std::memset(gt, 0, sizeof(gt));
  // The text goes through the same size check as other values, so one longer than 24 characters
  // leaves the output as it was.
  a_GT.ToString(gt, kGTTextSize, FIN_STR_2);
  return Getm_sGTCodificado(gt, static_cast<int>(std::strlen(gt)),
                            a_sGTCodificado, a_iSizeGTCodificado);
}

char* CodificacaoGT::Getm_sValorCodificado(const char* a_sValor,
                                           int a_iSizeValor,
                                           char* a_sValorCodificado,
                                           int a_iSizeValorCodificado) const {
  // On refusal the caller gets this shared array instead of its own buffer, so the returned
  // pointer must be used and not written through.
  static char kBlank[] = " ";
  if (a_iSizeValor < 1 || a_iSizeValor > kLongestValue ||
      a_iSizeValorCodificado < kSmallestOutput) {
    return kBlank;
  }
  char work[kWorkSize];
  // The cut counts characters before coding. With an 18-byte output, a 20-digit value is cut to 18
  // digits, and the last letter then gives way to the terminator, leaving 17.
  int size = a_iSizeValor < a_iSizeValorCodificado ? a_iSizeValor
                                                   : a_iSizeValorCodificado;
  int length = Code(m_sGT, a_sValor, size, work);
  // Room for the letters and the terminator is at least 18 bytes here.
  if (length > a_iSizeValorCodificado - 1) length = a_iSizeValorCodificado - 1;
  std::memcpy(a_sValorCodificado, work, length);
  a_sValorCodificado[length] = '\0';
  return a_sValorCodificado;
}

int CodificacaoGT::Save(ComponentLogger* a_pComponent) const {
  // Load reads the fields in this same order, so the two methods must change together.
  a_pComponent->SetField(static_cast<int>(FDC_CODIFICACAO_GT));
  a_pComponent->SetField(m_sGT, m_GT_SIZE);
  a_pComponent->SetField(m_DataHoraGravacao);
  a_pComponent->SetField(m_bGTProgramado);
  return 1;
}

int CodificacaoGT::Load(ComponentLogger* a_pComponent) {
  // The identifier is tested before any member is assigned, so a refused record leaves the object
  // unchanged.
  if (a_pComponent->GetFieldInteger(-1) != FDC_CODIFICACAO_GT) return 0;
  velqara::ReadFixedTextField(a_pComponent, m_sGT, m_GT_SIZE);
  m_DataHoraGravacao = a_pComponent->GetFieldDate(-1);
  m_bGTProgramado = a_pComponent->GetFieldBOOL(-1);
  return 1;
}
