// The CF-e item parameters. 0 and 1 are kept with the taxpayer record, 6 to
// 13 are the configuration's item defaults, the rest belong to each item.

#ifndef VELQARA_FISCALDATA_PAR_ITEM_CFE_H_
#define VELQARA_FISCALDATA_PAR_ITEM_CFE_H_

enum EParItemCFe : int {
  CRT = 0,
  CREGTRIBISSQN = 1,
  CODEAN13 = 2,
  NCM = 3,
  CFOP = 4,
  INFADPROD = 5,
  ORIG = 6,
  CST_ICMS = 7,
  CSOSN = 8,
  CMUNFG = 9,
  CLISTSERV = 10,
  CSERVTRIBMUN = 11,
  CNATOP = 12,
  INDINCFISC = 13,
  CSTPIS = 14,
  VBCUNPIS = 15,
  PPIS = 16,
  VALIQPRODPIS = 17,
  VBCUNPISST = 18,
  PPISST = 19,
  VALIQPRODPISST = 20,
  CSTCOFINS = 21,
  VBCUNCOFINS = 22,
  PCOFINS = 23,
  VALIQPRODCOFINS = 24,
  VBCUNCOFINSST = 25,
  PCOFINSST = 26,
  VALIQPRODCOFINSST = 27,
  CINDRATISSQN = 28,
  DESCRICAO = 29
};

#endif  // VELQARA_FISCALDATA_PAR_ITEM_CFE_H_
