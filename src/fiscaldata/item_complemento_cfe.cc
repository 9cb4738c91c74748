/*
 * Stores one item's texts in fixed character arrays and reaches them through an enumeration value.
 * The setter, both getters and the size query go through Field, which pairs each parameter with
 * its array and width, so a new parameter needs its case there and nowhere else in these methods.
 * A parameter without a case yields null and 0, and the setter turns that into a refusal.
 */
#include "fiscaldata/item_complemento_cfe.h"

#include <string.h>

int ItemComplementoCfe::Init() {
  // Zeroes the whole object, so it must come before the blanks are written or it would erase them.
  memset(static_cast<void*>(this), 0, sizeof(*this));
  memset(m_cDescricao, ' ', sizeof(m_cDescricao));
  return 0;
}

const char* ItemComplementoCfe::Field(EParItemCFe a_eParItemCFe,
                                      int* a_pWidth) const {
  switch (a_eParItemCFe) {
// The macro pastes _Size onto the member name, so each array must have a constant of that exact
// name. The width leaves out the extra NUL byte: NCM answers 8 for a 9-byte array.
#define VELQARA_ITEM_FIELD(par, member) \
  case par:                             \
    *a_pWidth = member##_Size;          \
    return member;
    VELQARA_ITEM_FIELD(CODEAN13, m_CodEAN13)
    VELQARA_ITEM_FIELD(NCM, m_NCM)
    VELQARA_ITEM_FIELD(CFOP, m_CFOP)
    VELQARA_ITEM_FIELD(INFADPROD, m_InfAdProd)
    VELQARA_ITEM_FIELD(ORIG, m_Orig)
    VELQARA_ITEM_FIELD(CST_ICMS, m_CST_ICMS)
    VELQARA_ITEM_FIELD(CSOSN, m_CSOSN)
    VELQARA_ITEM_FIELD(CMUNFG, m_cMUNFG)
    VELQARA_ITEM_FIELD(CLISTSERV, m_cListServ)
    VELQARA_ITEM_FIELD(CSERVTRIBMUN, m_cServTribMun)
    VELQARA_ITEM_FIELD(CNATOP, m_cNatOp)
    VELQARA_ITEM_FIELD(INDINCFISC, m_indIncFisc)
    VELQARA_ITEM_FIELD(CSTPIS, m_CSTPIS)
    VELQARA_ITEM_FIELD(VBCUNPIS, m_vBCunPIS)
    VELQARA_ITEM_FIELD(PPIS, m_pPIS)
    VELQARA_ITEM_FIELD(VALIQPRODPIS, m_vAliqProdPIS)
    VELQARA_ITEM_FIELD(VBCUNPISST, m_vBCunPISST)
    VELQARA_ITEM_FIELD(PPISST, m_pPISST)
    VELQARA_ITEM_FIELD(VALIQPRODPISST, m_vAliqProdPISST)
    VELQARA_ITEM_FIELD(CSTCOFINS, m_CSTCOFINS)
    VELQARA_ITEM_FIELD(VBCUNCOFINS, m_vBCunCOFINS)
    VELQARA_ITEM_FIELD(PCOFINS, m_pCOFINS)
    VELQARA_ITEM_FIELD(VALIQPRODCOFINS, m_vAliqProdCOFINS)
    VELQARA_ITEM_FIELD(VBCUNCOFINSST, m_vBCunCOFINSST)
    VELQARA_ITEM_FIELD(PCOFINSST, m_pCOFINSST)
    VELQARA_ITEM_FIELD(VALIQPRODCOFINSST, m_vAliqProdCOFINSST)
#undef VELQARA_ITEM_FIELD
    case DESCRICAO:
      // 119 characters are kept; the width answered is the array's.
      *a_pWidth = TamanhoDescricao;
      return m_cDescricao;
    default:
      *a_pWidth = 0;
      return nullptr;
  }
}

int ItemComplementoCfe::SetParItemCFe(EParItemCFe a_eParItemCFe,
                                      const char* a_sContent) {
  int t_nWidth = 0;
  char* t_pField = const_cast<char*>(Field(a_eParItemCFe, &t_nWidth));
  if (t_pField == nullptr || a_sContent == nullptr) return 0;
  // Every field has room for its width and a NUL, but the description,
  // whose last byte takes the NUL.
  if (a_eParItemCFe == DESCRICAO) t_nWidth = TamanhoDescricao - 1;
  // strncpy adds no NUL when the text fills the width, hence the explicit one below. For NCM,
  // "123" gives three characters and five zero bytes, and the NUL goes to index 8; a description's
  // NUL goes to index 119, its last byte.
  strncpy(t_pField, a_sContent, static_cast<size_t>(t_nWidth));
  t_pField[t_nWidth] = '\0';
  return 1;
}

char* ItemComplementoCfe::GetParItemCFe(EParItemCFe a_eParItemCFe) {
  int t_nWidth = 0;
  return const_cast<char*>(Field(a_eParItemCFe, &t_nWidth));
}

const char* ItemComplementoCfe::GetParItemCFe(EParItemCFe a_eParItemCFe) const {
  int t_nWidth = 0;
  return Field(a_eParItemCFe, &t_nWidth);
}

int ItemComplementoCfe::GetParItemCFeSize(EParItemCFe a_eParItemCFe) const {
  int t_nWidth = 0;
  Field(a_eParItemCFe, &t_nWidth);
  return t_nWidth;
}
