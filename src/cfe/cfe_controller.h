// CFeController: the CF-e-ECF XML generator shared by the library and the
// firmware. It owns two static layout trees of XmlItem nodes (the sale
// document "CFeECF" and the cancellation document "CF-e-ECFCanc"), reads the
// values of a receipt through a FiscalDataController (which it does not
// own), streams the sale document in pieces, keeps an MD5 over the pieces
// and closes the document with a signature: one the crypto chip makes over
// that digest (firmware), or one stored in the journal (library).
//
// The text must equal the one the printer signed byte for byte, so every
// name, order, line feed and quirk of the trees is part of the format:
// Windows-1252 text, no indentation, a line feed after each group start tag
// and each end tag, "," as the decimal separator.
//
// Use: construct, Init() once per document (the first Init builds the
// trees), then either the sale pieces until *a_continueCurrentXML is 0 or a
// call answers something other than 1, or one cancellation call. Callers
// pass buffers of kCFeBufferSize bytes. Operations answer 1 for success and
// 0 for failure. A controller serves one document at a time on one thread.
#ifndef VELQARA_CFE_CFE_CONTROLLER_H_
#define VELQARA_CFE_CFE_CONTROLLER_H_

#include <stdint.h>

#include "foundation/financial.h"
#include "foundation/md5.h"
#include "foundation/rtc_time.h"
#include "foundation/vyr_object.h"

class CFeController;
class FiscalDataController;

// Kind of a layout node.
enum EFieldType {
  ATTRIBUTE = 0,
  ELEMENT = 1,
  GROUP = 2,
  IDENTIFICATION = 3,  // written as an attribute
  KEYCONSTRAINT = 4    // no node uses it
};

// Type of a node's value; only XML_NUMERIC changes the text (decimals are
// completed with zeros).
enum EDataType {
  XML_NUMERIC = 0,
  XML_ALFANUMERIC = 1,
  XML_DATE = 2,
  XML_TIME = 3
};

// A value function: writes a node's text into a_sbuffer (a_iSize bytes) and
// returns the text to use for an attribute.
typedef char* (CFeController::*XmlDataFunction)(char* a_sbuffer, int a_iSize);

// Size of the buffers the callers hand to the generator.
enum { kCFeBufferSize = 20480 };
// A sale piece is handed over, before an item or a payment, once it holds
// more than this many characters.
enum { kCFePieceCut = 4095 };
// Size of the work buffer a node's value function writes into.
enum { kCFeValueSize = 1025 };

// One layout node: an attribute, an element or a group with its children.
// The node owns its child array (allocated through VyrObject; a failed
// allocation leaves the node without children). Copies are deep. The
// identifiers, occurrences and sizes are layout data; the printer reads
// only the name, kind, data type, decimals and value function.
class XmlItem : public VyrObject {
 public:
  XmlItem();
  explicit XmlItem(CFeController* a_CFeController);
  XmlItem(const XmlItem& other);
  ~XmlItem();
  XmlItem& operator=(const XmlItem& other);

  // Group form: no value; a_iXmlItemQtd default children are created, to be
  // set in order by the caller. Returns this node.
  XmlItem* SetItem(CFeController* a_CFeController, const char* a_cID,
                   const char* a_cFieldName, EFieldType a_eFieldType,
                   int a_iMinOcurrence, int a_iMaxOcurrence, int a_iXmlItemQtd);
  // Leaf form: no children. Returns this node.
  XmlItem* SetItem(CFeController* a_CFeController, const char* a_cID,
                   const char* a_cFieldName, EFieldType a_eFieldType,
                   EDataType a_eDataType, int a_iMinOcurrence,
                   int a_iMaxOcurrence, int a_iMinDataSize, int a_iMaxDataSize,
                   int a_iDecimal, XmlDataFunction a_pfGetData);

  // The child at nIndex; an index out of range yields the first child (null
  // when there are none).
  XmlItem* operator[](int nIndex);
  const XmlItem* operator[](int nIndex) const;

  // Releases the children and clears everything but the controller.
  void Erase();
  // Points this node and its children at a_CFeController; a node that
  // already points to it is left alone with its children.
  void UpdateController(CFeController* a_CFeController);

  CFeController* GetCFeController() const { return m_CFeController; }
  const char* GetID() const { return m_cID; }
  const char* GetFieldName() const { return m_cFieldName; }
  EFieldType GetFieldType() const { return m_eFieldType; }
  int GetMinOcurrence() const { return m_iMinOcurrence; }
  int GetMaxOcurrence() const { return m_iMaxOcurrence; }
  int GetMinDataSize() const { return m_iMinDataSize; }
  int GetMaxDataSize() const { return m_iMaxDataSize; }
  EDataType GetDataType() const { return m_eDataType; }
  int GetDecimal() const { return m_iDecimal; }
  int GetXmlItemQtd() const { return m_iXmlItemQtd; }
  XmlDataFunction GetDataFunction() const { return m_pfGetData; }

  // strncpy of at most a_iDestMaxLength characters.
  static void SetField(char* a_cDest, const char* a_cSource, int a_iDestMaxLength);
  // The smaller of a_iSourceSize and a_iDestMaxSize - 1 bytes, terminated.
  static void SetField(char* a_cDest, const char* a_cSource, int a_iDestMaxSize,
                       int a_iSourceSize);

  // Inserts a copy of a_Value as child a_iIndex (0 to the count); 1 when
  // inserted, 0 for any other index or when memory runs out.
  int InsertBefore(const XmlItem& a_Value, int a_iIndex);
  int InsertAtBeginning(const XmlItem& a_Value) { return InsertBefore(a_Value, 0); }
  int InsertAtEnd(const XmlItem& a_Value) { return InsertBefore(a_Value, m_iXmlItemQtd); }

  // An upper estimate of the text the node writes.
  int GetXmlItemMaxLength(int a_iTabLevel) const;

  // Append the node's text to the terminated text in a_sbuffer (a_iSize
  // bytes). PrintXmlItem writes the whole node; the start and end tag calls
  // answer 0, writing nothing, when the tag does not fit. Nothing is ever
  // written past a_iSize - 1 characters: a text that does not fit is cut.
  // a_iTabLevel has no effect on the text.
  int PrintXmlItem(char* a_sbuffer, int a_iSize, int a_iTabLevel) const;
  int PrintXmlItemStartTag(char* a_sbuffer, int a_iSize, int a_iTabLevel) const;
  int PrintXmlItemEndTag(char* a_sbuffer, int a_iSize, int a_iTabLevel) const;

 private:
  void ReleaseChildren();
  void CopyFields(const XmlItem& other);
  // " name=\"value\"" of an attribute or identification node.
  void PrintAttribute(char* a_sbuffer, int a_iSize) const;
  void PrintElement(char* a_sbuffer, int a_iSize) const;

  CFeController* m_CFeController;
  char m_cID[5];
  char m_cFieldName[31];
  EFieldType m_eFieldType;
  int m_iMinOcurrence;
  int m_iMaxOcurrence;
  int m_iMinDataSize;
  int m_iMaxDataSize;
  EDataType m_eDataType;
  int m_iDecimal;
  XmlDataFunction m_pfGetData;
  int m_iXmlItemQtd;
  XmlItem* m_XmlItemList;
};

class CFeController {
 public:
  CFeController();
  explicit CFeController(FiscalDataController* a_FDController);
  ~CFeController();

  // Starts a new document: fresh digest, state 0, item index 0, the layout
  // version stored; builds both trees on first use. Answers 1.
  int Init(int tVersaoLayout);
  // The layout version recorded with a signature; no value reads it.
  int GetVersaoLayoutXML() const { return m_VersaoLayoutXML; }
  void SetVersaoLayoutXML(int tVersaoLayout) { m_VersaoLayoutXML = tVersaoLayout; }

  // The roots of the two trees (empty before the first Init).
  XmlItem& GetCFeNormalTree() { return m_CFeNormal; }
  XmlItem& GetCFeCancelTree() { return m_CFeCancel; }

  // --- Streaming and signature ----------------------------------------------
  // Writes the next piece of the sale document into a_sbuffer (cleared
  // first). 1 with *a_continueCurrentXML 1 when more pieces follow (the
  // piece was added to the digest), 1 with 0 after the last piece (not yet
  // added), 0 when an item's ICMS situation has no group in the layout (the
  // text so far stays in the buffer).
  int PrintCFeNormal(FiscalDataController* t_FDController, char* a_sbuffer,
                     int a_iSize, int* a_continueCurrentXML);
  // Writes the whole cancellation document into a_sbuffer; answers 1.
  int PrintCFeCancelamento(FiscalDataController* t_FDController, char* a_sbuffer,
                           int a_iSize);
  // Adds the text to the digest; once the document is complete (state 4)
  // also signs the digest with the chip into a_signatureBuffer (at least 128
  // bytes): 0 when the buffer is missing or short or the chip refuses.
  int CalculeHashAndSign(char* a_inputXml, int a_inputXmlSize,
                         unsigned char* a_signatureBuffer,
                         int a_signatureBufferSize);
  // Writes the 128-byte signature as 256 hexadecimal digits into the
  // document's "Assinatura" element. 1, document unchanged, without a
  // signature (null or shorter than 128 bytes); 0, unchanged, when the
  // element is missing, 2,048 characters or more follow it, or the result
  // would not fit a_inputXmlSize bytes.
  int SignCFe(char* a_inputXml, int a_inputXmlSize,
              unsigned char* a_signatureBuffer, int a_signatureBufferSize);

  // Firmware: the sale piece or the cancellation document, signed with the
  // chip after the last piece.
  int GetXmlCFeNormal(FiscalDataController* t_FDController, char* a_sbuffer,
                      int a_iSize, int* a_continueCurrentXML);
  int GetXmlCFeCancelamento(FiscalDataController* t_FDController,
                            char* a_sbuffer, int a_iSize);
  // Firmware: the 128-byte signature of the whole document only.
  int GetSignatureCFeNormal(FiscalDataController* t_FDController,
                            unsigned char* a_Signature, int a_iSize);
  int GetSignatureCFeCancelamento(FiscalDataController* t_FDController,
                                  unsigned char* a_Signature, int a_iSize);
  // Library: the given signature (from the journal) is inserted after the
  // last piece; a null signature leaves the element empty.
  int GetXmlCFeNormalDLL(FiscalDataController* t_FDController, char* a_sbuffer,
                         int a_iSize, unsigned char* a_Signature,
                         int a_SignatureSize, int* a_continueCurrentXML);
  int GetXmlCFeCancelamentoDLL(FiscalDataController* t_FDController,
                               char* a_sbuffer, int a_iSize,
                               unsigned char* a_Signature, int a_SignatureSize);

  // --- Formatters -----------------------------------------------------------
  // Each writes at most a_iSize - 1 characters and a terminator and returns
  // a_sbuffer.
  char* IntToString(char* a_sbuffer, int a_iSize, int a_iSource);
  // "12,34", "12,345", "0,00": two to four decimals.
  char* FinancialToString(char* a_sbuffer, int a_iSize, Financial a_Source);
  // "%f": six decimals after a '.', whatever the locale; nothing calls it.
  char* DoubleToString(char* a_sbuffer, int a_iSize, double a_dSource);
  char* DateToString(char* a_sbuffer, int a_iSize, RtcAbsoluteTime a_Source);  // yyyy-mm-dd
  char* TimeToString(char* a_sbuffer, int a_iSize, RtcAbsoluteTime a_Source);  // hh:mm:ss
  // Escapes & " ' < > in place; a byte below 32 other than LF and CR, taken
  // as a signed char (so every byte from 0x80 too), empties the text. The
  // result keeps at most a_iSize - 2 characters, never splitting an entity.
  char* FilterSpecialChars(char* a_sbuffer, int a_iSize);

  // --- Value functions (shape of XmlDataFunction) ---------------------------
  char* Get_versao(char* a_sbuffer, int a_iSize);
  char* Get_versao_canc(char* a_sbuffer, int a_iSize);
  char* Get_Id(char* a_sbuffer, int a_iSize);
  char* Get_chCanc(char* a_sbuffer, int a_iSize);  // returns past "CF-e-ECF"
  char* Get_indCFCanc(char* a_sbuffer, int a_iSize);
  char* Get_marca(char* a_sbuffer, int a_iSize);
  char* Get_modelo(char* a_sbuffer, int a_iSize);
  char* Get_tipo(char* a_sbuffer, int a_iSize);
  char* Get_versaoSB(char* a_sbuffer, int a_iSize);
  char* Get_xUF(char* a_sbuffer, int a_iSize);
  char* Get_cNF(char* a_sbuffer, int a_iSize);
  char* Get_mod(char* a_sbuffer, int a_iSize);
  char* Get_nserie(char* a_sbuffer, int a_iSize);
  char* Get_nCFe(char* a_sbuffer, int a_iSize);
  char* Get_dRef(char* a_sbuffer, int a_iSize);
  char* Get_nCRZ(char* a_sbuffer, int a_iSize);
  char* Get_dEmi(char* a_sbuffer, int a_iSize);
  char* Get_hEmi(char* a_sbuffer, int a_iSize);
  char* Get_dEmi_canc(char* a_sbuffer, int a_iSize);
  char* Get_hEmi_canc(char* a_sbuffer, int a_iSize);
  char* Get_hVerao(char* a_sbuffer, int a_iSize);
  char* Get_cDV(char* a_sbuffer, int a_iSize);
  char* Get_IdPAF(char* a_sbuffer, int a_iSize);
  char* Get_CNPJ_emit(char* a_sbuffer, int a_iSize);
  char* Get_xNome_emit(char* a_sbuffer, int a_iSize);
  char* Get_xFant(char* a_sbuffer, int a_iSize);
  char* Get_xEndereco_emit(char* a_sbuffer, int a_iSize);
  char* Get_IE(char* a_sbuffer, int a_iSize);
  char* Get_IM(char* a_sbuffer, int a_iSize);
  char* Get_CRT(char* a_sbuffer, int a_iSize);
  char* Get_cRegTribISSQN(char* a_sbuffer, int a_iSize);
  char* Get_indRatISSQN(char* a_sbuffer, int a_iSize);
  char* Get_CNPJ_dest(char* a_sbuffer, int a_iSize);
  char* Get_CPF(char* a_sbuffer, int a_iSize);
  char* Get_xNome_dest(char* a_sbuffer, int a_iSize);
  char* Get_xEndereco_dest(char* a_sbuffer, int a_iSize);
  char* Get_nItem(char* a_sbuffer, int a_iSize);
  char* Get_cProd(char* a_sbuffer, int a_iSize);
  char* Get_cEAN(char* a_sbuffer, int a_iSize);
  char* Get_xProd(char* a_sbuffer, int a_iSize);
  char* Get_NCM(char* a_sbuffer, int a_iSize);
  char* Get_CFOP(char* a_sbuffer, int a_iSize);
  char* Get_uCom(char* a_sbuffer, int a_iSize);
  char* Get_qCom(char* a_sbuffer, int a_iSize);
  char* Get_qCancCom(char* a_sbuffer, int a_iSize);
  char* Get_vUnCom(char* a_sbuffer, int a_iSize);
  char* Get_vProd(char* a_sbuffer, int a_iSize);
  char* Get_indRegra(char* a_sbuffer, int a_iSize);
  char* Get_vDesc_item(char* a_sbuffer, int a_iSize);
  char* Get_vAcres_item(char* a_sbuffer, int a_iSize);
  char* Get_vCancAcres(char* a_sbuffer, int a_iSize);
  char* Get_Orig(char* a_sbuffer, int a_iSize);
  char* Get_CST(char* a_sbuffer, int a_iSize);
  char* Get_CSOSN(char* a_sbuffer, int a_iSize);
  char* Get_pICMS(char* a_sbuffer, int a_iSize);
  char* Get_vAliq(char* a_sbuffer, int a_iSize);
  char* Get_cMunFG(char* a_sbuffer, int a_iSize);
  char* Get_cListServ(char* a_sbuffer, int a_iSize);
  char* Get_cServTribMun(char* a_sbuffer, int a_iSize);
  char* Get_cNatOp(char* a_sbuffer, int a_iSize);
  char* Get_indIncFisc(char* a_sbuffer, int a_iSize);
  char* Get_infAdProd(char* a_sbuffer, int a_iSize);
  char* Get_cMP(char* a_sbuffer, int a_iSize);
  char* Get_xMP(char* a_sbuffer, int a_iSize);
  char* Get_vMP(char* a_sbuffer, int a_iSize);
  char* Get_vDesc_subtotal(char* a_sbuffer, int a_iSize);
  char* Get_vAcres_subtotal(char* a_sbuffer, int a_iSize);
  char* Get_vCFe(char* a_sbuffer, int a_iSize);
  char* Get_vDescSubtot(char* a_sbuffer, int a_iSize);
  char* Get_vAcresSubtot(char* a_sbuffer, int a_iSize);
  char* Get_vCancAcresSubtot(char* a_sbuffer, int a_iSize);
  char* Get_infCpl(char* a_sbuffer, int a_iSize);
  char* GetNewSig_Algoritmo(char* a_sbuffer, int a_iSize);
  char* GetNewSig_Versao(char* a_sbuffer, int a_iSize);
  char* GetNewSig_ExtensaoChave(char* a_sbuffer, int a_iSize);
  char* GetNewSig_Hash(char* a_sbuffer, int a_iSize);
  char* GetNewSig_Assinatura(char* a_sbuffer, int a_iSize);

  // Document state, for the callers that stream and for tests.
  int GetXMLState() const { return m_iXMLState; }
  int GetItemNumber() const { return m_iItemNumber; }
  int GetRegPagNumber() const { return m_iRegPagNumber; }
  void SetItemNumber(int a_iItemNumber) { m_iItemNumber = a_iItemNumber; }
  void SetRegPagNumber(int a_iRegPagNumber) { m_iRegPagNumber = a_iRegPagNumber; }
  void SetFDController(FiscalDataController* a_FDController) { m_FDController = a_FDController; }

 private:
  void BuildCFeNormalTree();
  void BuildCFeCancelTree();
  // The items of the sale document from m_iItemNumber on (state 1).
  int PrintItems(char* a_sbuffer, int a_iSize, int* a_continueCurrentXML, int* a_done);
  // The "Dest" start tag and the consumer's document element of a tree
  // whose "Dest" node is `dest` (CNPJ child 0, CPF child 1).
  void PrintConsumerDocument(const XmlItem& dest, char* a_sbuffer, int a_iSize);

  XmlItem m_CFeNormal;
  XmlItem m_CFeCancel;
  FiscalDataController* m_FDController;
  int m_iItemNumber;
  int m_iRegPagNumber;
  uint32_t m_iInit;
  int m_iXMLState;
  MD5_CTX m_Md5Context;
  int m_VersaoLayoutXML;
};

#endif  // VELQARA_CFE_CFE_CONTROLLER_H_
