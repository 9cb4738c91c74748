// ItemComplementoCfe: the CF-e data of one receipt item, its description and
// the tax classification texts that the CF-e carries per item.
//
// Every field is a character array one byte longer than its text; a setter
// copies at most the text width and terminates it, so every field but the
// description always ends in a NUL. The description is 120 blanks without a
// terminator after Init and keeps at most 119 characters once set. The three
// parameters that belong to the taxpayer (CRT, CREGTRIBISSQN, CINDRATISSQN)
// are not held here: their setter answers 0, their getter null and their
// width 0.
//
// A plain value: each receipt item holds its own record inside the model, so
// a byte copy of the model copies the complements with it.

#ifndef VELQARA_FISCALDATA_ITEM_COMPLEMENTO_CFE_H_
#define VELQARA_FISCALDATA_ITEM_COMPLEMENTO_CFE_H_

#include <type_traits>

#include "fiscaldata/config.h"
#include "fiscaldata/par_item_cfe.h"

class ItemComplementoCfe {
 public:
  static constexpr int TamanhoDescricao = 120;
  static constexpr int m_CodEAN13_Size = 14;
  static constexpr int m_NCM_Size = 8;
  static constexpr int m_CFOP_Size = 4;
  static constexpr int m_InfAdProd_Size = 500;
  // The fields that the configuration's item defaults fill have their
  // widths.
  static constexpr int m_Orig_Size = Config::m_Orig_Size;
  static constexpr int m_CST_ICMS_Size = Config::m_CST_ICMS_Size;
  static constexpr int m_CSOSN_Size = Config::m_CSOSN_Size;
  static constexpr int m_cMUNFG_Size = Config::m_cMUNFG_Size;
  static constexpr int m_cListServ_Size = Config::m_cListServ_Size;
  static constexpr int m_cServTribMun_Size = Config::m_cServTribMun_Size;
  static constexpr int m_cNatOp_Size = Config::m_cNatOp_Size;
  static constexpr int m_indIncFisc_Size = Config::m_indIncFisc_Size;
  static constexpr int m_CSTPIS_Size = 2;
  static constexpr int m_vBCunPIS_Size = 15;
  static constexpr int m_pPIS_Size = 4;
  static constexpr int m_vAliqProdPIS_Size = 15;
  static constexpr int m_vBCunPISST_Size = 15;
  static constexpr int m_pPISST_Size = 4;
  static constexpr int m_vAliqProdPISST_Size = 15;
  static constexpr int m_CSTCOFINS_Size = 2;
  static constexpr int m_vBCunCOFINS_Size = 15;
  static constexpr int m_pCOFINS_Size = 4;
  static constexpr int m_vAliqProdCOFINS_Size = 15;
  static constexpr int m_vBCunCOFINSST_Size = 15;
  static constexpr int m_pCOFINSST_Size = 4;
  static constexpr int m_vAliqProdCOFINSST_Size = 15;

  ItemComplementoCfe() { Init(); }

  // The description becomes 120 blanks, every other field zero bytes.
  // Returns 0.
  int Init();

  // Copies at most the field's text width of a_sContent (a shorter text is
  // padded with zero bytes) and writes a NUL after that width; the
  // description keeps at most 119 characters. Answers 1, or 0 with nothing
  // changed for a parameter not held here, a value outside the enumeration
  // or a null text.
  int SetParItemCFe(EParItemCFe a_eParItemCFe, const char* a_sContent);
  // The field itself; null for a parameter not held here.
  char* GetParItemCFe(EParItemCFe a_eParItemCFe);
  const char* GetParItemCFe(EParItemCFe a_eParItemCFe) const;
  // The text width (120 for the description); 0 for a parameter not held
  // here.
  int GetParItemCFeSize(EParItemCFe a_eParItemCFe) const;

 private:
  // The field of a parameter and its text width; null and 0 when the
  // parameter is not held here.
  const char* Field(EParItemCFe a_eParItemCFe, int* a_pWidth) const;

  char m_cDescricao[TamanhoDescricao];
  char m_CodEAN13[m_CodEAN13_Size + 1];
  char m_NCM[m_NCM_Size + 1];
  char m_CFOP[m_CFOP_Size + 1];
  char m_InfAdProd[m_InfAdProd_Size + 1];
  char m_Orig[m_Orig_Size + 1];
  char m_CST_ICMS[m_CST_ICMS_Size + 1];
  char m_CSOSN[m_CSOSN_Size + 1];
  char m_cMUNFG[m_cMUNFG_Size + 1];
  char m_cListServ[m_cListServ_Size + 1];
  char m_cServTribMun[m_cServTribMun_Size + 1];
  char m_cNatOp[m_cNatOp_Size + 1];
  char m_indIncFisc[m_indIncFisc_Size + 1];
  char m_CSTPIS[m_CSTPIS_Size + 1];
  char m_vBCunPIS[m_vBCunPIS_Size + 1];
  char m_pPIS[m_pPIS_Size + 1];
  char m_vAliqProdPIS[m_vAliqProdPIS_Size + 1];
  char m_vBCunPISST[m_vBCunPISST_Size + 1];
  char m_pPISST[m_pPISST_Size + 1];
  char m_vAliqProdPISST[m_vAliqProdPISST_Size + 1];
  char m_CSTCOFINS[m_CSTCOFINS_Size + 1];
  char m_vBCunCOFINS[m_vBCunCOFINS_Size + 1];
  char m_pCOFINS[m_pCOFINS_Size + 1];
  char m_vAliqProdCOFINS[m_vAliqProdCOFINS_Size + 1];
  char m_vBCunCOFINSST[m_vBCunCOFINSST_Size + 1];
  char m_pCOFINSST[m_pCOFINSST_Size + 1];
  char m_vAliqProdCOFINSST[m_vAliqProdCOFINSST_Size + 1];
};

static_assert(std::is_trivially_copyable<ItemComplementoCfe>::value,
              "ItemComplementoCfe is copied byte for byte with its item");

#endif  // VELQARA_FISCALDATA_ITEM_COMPLEMENTO_CFE_H_
