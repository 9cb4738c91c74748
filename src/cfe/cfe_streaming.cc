// Writing the CF-e XML documents from the layout trees: the sale document in
// pieces (states 0 header to consumer, 1 items, 2 payments, 3 totals, 4
// signature block and closing tags), the cancellation in one piece, the MD5
// over the pieces and the insertion of a signature.

#include <string.h>

#include "cfe/cfe_controller.h"
#include "fiscaldata/fiscal_data_controller.h"
#include "foundation/c_conversions.h"
#include "foundation/string_util.h"
#include "platform/devices/prn_buffer.h"
#include "platform/services/signature.h"

namespace {

// A state machine writes the sale document into the caller's buffer, one piece per call, and adds
// each cut piece to one running MD5; m_iXMLState, m_iItemNumber and m_Md5Context carry the
// position and the digest from call to call. The caller repeats the call while the continue flag
// is 1. The last piece is hashed with its signature element still empty, the digest is signed, and
// only then are the hex digits inserted. Three pairs of entry points share these steps: one
// prints, hashes and inserts, one returns only the signature, and one inserts a signature it is
// handed.
const char kXmlHeader[] = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n";
// SignCFe searches for exactly this text, so the signature node has to be printed with a plain
// opening tag, without attributes and not self-closed.
const char kSignatureOpenTag[] = "<Assinatura>";
// Text after the signature's opening tag that SignCFe moves aside at most.
const size_t kSignatureTailMax = 2048;

// PrintCFeNormal tests the states in this order and falls from one into the next within a single
// call; only a cut or an error leaves it early.
enum {
  kStateHeader = 0,
  kStateItems = 1,
  kStatePayments = 2,
  kStateTotals = 3,
  kStateSignature = 4
};

// Children of the sale tree's "infCFeECF".
enum {
  // These values index the tree directly, so a child added or moved in the tree must be followed
  // here.
  kIde = 7,
  kEmit = 8,
  kDest = 9,
  kDet = 10,
  kMP = 11,
  kTotal = 12,
  kInfAdic = 13,
  kAssinaturaDigital = 14
};
// Children of "Det", of "imposto" and of "ICMS".
enum { kDetProd = 1, kDetImposto = 2, kDetInfAdProd = 3 };
enum { kImpostoICMS = 0, kImpostoISSQN = 1 };
// PrintItems picks one of these four groups from the item's CST or CSOSN code.
enum { kICMS00 = 0, kICMS40 = 1, kICMSSN102 = 2, kICMSSN900 = 3 };
// Children of the cancellation tree's "infCF-e-ECF".
enum { kCancDEmi = 3, kCancEmit = 6, kCancDest = 7, kCancTotal = 8, kCancAssinatura = 9 };
// Children of "Dest" in both trees.
enum { kDestCNPJ = 0, kDestCPF = 1, kDestXNome = 2, kDestXEndereco = 3 };

// The match is exact: "0" does not match "00". The count has to equal the length of the set.
bool OneOf(const char* text, const char* const* set, int count) {
  for (int i = 0; i < count; ++i) {
    if (strcmp(text, set[i]) == 0) return true;
  }
  return false;
}

// A text of exactly the limit is not longer yet. strnlen keeps the count inside the buffer even if
// no terminator is found.
bool Longer(const char* a_sbuffer, int a_iSize, size_t limit) {
  return strnlen(a_sbuffer, static_cast<size_t>(a_iSize)) > limit;
}

// A print buffer of kCFeBufferSize bytes for a document written whole;
// text() is null when it could not be allocated.
class WorkBuffer {
 public:
  WorkBuffer() : buffer_(AllocatePrnBuffer(kCFeBufferSize)) {}
  // The buffer goes back on every way out of the function that owns it, early returns included.
  ~WorkBuffer() {
    if (buffer_ != nullptr) ReleasePrnBuffer(buffer_);
  }
  // Two copies would release the same buffer twice, so copying is ruled out.
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  char* text() {
    return buffer_ != nullptr ? buffer_->m_Data : nullptr;
  }

 private:
  PRN_BUFFER* buffer_;
};

}  // namespace

// Get_CPF gives text only for a document of exactly 11 characters. Any other document, or none at
// all, selects the CNPJ child. The consumer group is left open, and the caller has to write its
// end tag.
void CFeController::PrintConsumerDocument(const XmlItem& dest, char* a_sbuffer, int a_iSize) {
  char cpf[14] = {};
  Get_CPF(cpf, sizeof(cpf));
  dest.PrintXmlItemStartTag(a_sbuffer, a_iSize, 0);
  dest[cpf[0] != '\0' ? kDestCPF : kDestCNPJ]->PrintXmlItem(a_sbuffer, a_iSize, 0);
}

// Writes items from m_iItemNumber on. With *a_done at 0, a result of 1 means the piece was cut and
// 0 means the document failed; *a_done at 1 means all items are written.
int CFeController::PrintItems(char* a_sbuffer, int a_iSize, int* a_continueCurrentXML,
                              int* a_done) {
  static const char* const kCstICMS00[] = {"00", "20", "90"};
  static const char* const kCstICMS40[] = {"40", "41", "50", "60"};
  static const char* const kCsosnSN102[] = {"102", "300", "500"};
  static const char* const kCsosnSN900[] = {"900"};

  *a_done = 0;
  const XmlItem& det = *(*m_CFeNormal[0])[kDet];
  const XmlItem& imposto = *det[kDetImposto];
  const XmlItem& icms = *imposto[kImpostoICMS];
  while (m_iItemNumber < m_FDController->Cupom_GetQuantidadeDeItens()) {
    // The length is tested only between items, so an item is never split, and the buffer needs
    // room for one whole item beyond the cut. m_iItemNumber has not moved, so the next call starts
    // with the item that was due here.
    if (Longer(a_sbuffer, a_iSize, kCFePieceCut)) {
      *a_continueCurrentXML = 1;
      return CalculeHashAndSign(a_sbuffer, a_iSize, nullptr, 0);
    }
    det.PrintXmlItemStartTag(a_sbuffer, a_iSize, 0);
    det[kDetProd]->PrintXmlItem(a_sbuffer, a_iSize, 0);
    imposto.PrintXmlItemStartTag(a_sbuffer, a_iSize, 0);

    const uint32_t item = static_cast<uint32_t>(m_iItemNumber);
    char cst[10] = {};
    char csosn[10] = {};
    char crt_text[10] = {};
    m_FDController->Cupom_GetParItemCFe(item, CST_ICMS, cst, sizeof(cst));
    m_FDController->Cupom_GetParItemCFe(item, CSOSN, csosn, sizeof(csosn));
    m_FDController->Conf_GetParDefaultItemCFe(CRT, crt_text, sizeof(crt_text));
    unsigned crt = 0;
    // A text that does not convert, or a value such as 2, counts as 3, so the choice below has
    // just two cases.
    if (atoui(crt_text, &crt) != 0 || (crt != 1 && crt != 3)) crt = 3;

    if (cst[0] != '\0') {
      icms.PrintXmlItemStartTag(a_sbuffer, a_iSize, 0);
      int group = -1;
      if (crt == 3) {
        // With crt 3, CST "41" is missing from the first list and found in the second, giving
        // kICMS40. With crt 1 the CSOSN decides instead: "500" gives kICMSSN102.
        if (OneOf(cst, kCstICMS00, 3)) group = kICMS00;
        if (OneOf(cst, kCstICMS40, 4)) group = kICMS40;
      } else {
        if (OneOf(csosn, kCsosnSN102, 3)) group = kICMSSN102;
        if (OneOf(csosn, kCsosnSN900, 1)) group = kICMSSN900;
      }
      // A situation the layout has no group for ends the document here.
      if (group < 0) return 0;
      icms[group]->PrintXmlItem(a_sbuffer, a_iSize, 0);
      icms.PrintXmlItemEndTag(a_sbuffer, a_iSize, 0);
    }

    char municipio[10] = {};
    m_FDController->Cupom_GetParItemCFe(item, CMUNFG, municipio, sizeof(municipio));
    // A municipality code is what marks an item for the ISSQN group; without one the group is left
    // out.
    if (municipio[0] != '\0') imposto[kImpostoISSQN]->PrintXmlItem(a_sbuffer, a_iSize, 0);

    imposto.PrintXmlItemEndTag(a_sbuffer, a_iSize, 0);
    det[kDetInfAdProd]->PrintXmlItem(a_sbuffer, a_iSize, 0);
    det.PrintXmlItemEndTag(a_sbuffer, a_iSize, 0);
    // Advanced only after the item's end tag, because the value functions called while printing
    // read the item at this index.
    ++m_iItemNumber;
  }
  *a_done = 1;
  return 1;
}

int CFeController::PrintCFeNormal(FiscalDataController* t_FDController, char* a_sbuffer,
                                  int a_iSize, int* a_continueCurrentXML) {
  // These checks come before anything is written, so a refused call leaves the buffer, the flag
  // and the state as they were.
  if (t_FDController == nullptr || a_sbuffer == nullptr || a_iSize <= 0 ||
      a_continueCurrentXML == nullptr || m_iInit == 0) {
    return 0;
  }
  m_FDController = t_FDController;
  m_CFeNormal.UpdateController(this);
  // Printing appends to the text already there, and the cut is measured from the start of the
  // buffer, so each piece has to begin empty.
  memset(a_sbuffer, 0, static_cast<size_t>(a_iSize));
  *a_continueCurrentXML = 1;

  const XmlItem& root = m_CFeNormal;
  const XmlItem& inf = *root[0];
  if (m_iXMLState == kStateHeader) {
    StringConcat(a_sbuffer, static_cast<unsigned>(a_iSize), kXmlHeader);
    root.PrintXmlItemStartTag(a_sbuffer, a_iSize, 0);
    inf.PrintXmlItemStartTag(a_sbuffer, a_iSize, 1);
    inf[kIde]->PrintXmlItem(a_sbuffer, a_iSize, 2);
    inf[kEmit]->PrintXmlItem(a_sbuffer, a_iSize, 2);
    const XmlItem& dest = *inf[kDest];
    PrintConsumerDocument(dest, a_sbuffer, a_iSize);
    dest[kDestXNome]->PrintXmlItem(a_sbuffer, a_iSize, 3);
    dest[kDestXEndereco]->PrintXmlItem(a_sbuffer, a_iSize, 3);
    dest.PrintXmlItemEndTag(a_sbuffer, a_iSize, 2);
    // Moving on at once keeps the header out of the next piece when the items are cut.
    m_iXMLState = kStateItems;
  }
  if (m_iXMLState == kStateItems) {
    int done = 0;
    const int result = PrintItems(a_sbuffer, a_iSize, a_continueCurrentXML, &done);
    // Covers both a cut and a failed item. The state stays at the items, so after a cut the next
    // call comes straight back here.
    if (!done) return result;
    m_iXMLState = kStatePayments;
  }
  if (m_iXMLState == kStatePayments) {
    // Every call that enters the payments starts again from the first one:
    // after a cut here, the payments already handed over are written again.
    // (Thirty short payment records never fill a piece on their own, so the
    // next call always gets past them.)
    m_iRegPagNumber = 0;
    while (m_iRegPagNumber < m_FDController->Cupom_GetQuantidadeFP()) {
      // The state is still kStatePayments here, so this call only adds the piece to the digest and
      // returns 1.
      if (Longer(a_sbuffer, a_iSize, kCFePieceCut)) {
        return CalculeHashAndSign(a_sbuffer, a_iSize, nullptr, 0);
      }
      inf[kMP]->PrintXmlItem(a_sbuffer, a_iSize, 2);
      ++m_iRegPagNumber;
    }
    m_iXMLState = kStateTotals;
  }
  if (m_iXMLState == kStateTotals) {
    const XmlItem& total = *inf[kTotal];
    total.PrintXmlItemStartTag(a_sbuffer, a_iSize, 2);
    for (int i = 0; i < 3; ++i) total[i]->PrintXmlItem(a_sbuffer, a_iSize, 3);
    // The fourth child of the totals is written only if a subtotal surcharge or discount was
    // applied or a surcharge cancelled; the first three are always written.
    if (m_FDController->Cupom_GetSTAcrAplicado() == 1 ||
        m_FDController->Cupom_GetSTDescAplicado() == 1 ||
        m_FDController->Cupom_GetSTAcrCancelado() == 1) {
      total[3]->PrintXmlItem(a_sbuffer, a_iSize, 3);
    }
    total.PrintXmlItemEndTag(a_sbuffer, a_iSize, 2);
    inf[kInfAdic]->PrintXmlItem(a_sbuffer, a_iSize, 2);
    m_iXMLState = kStateSignature;
  }
  if (m_iXMLState == kStateSignature) {
    inf[kAssinaturaDigital]->PrintXmlItem(a_sbuffer, a_iSize, 2);
    inf.PrintXmlItemEndTag(a_sbuffer, a_iSize, 1);
    // The state stays at the signature after this, so a further call would write only this tail
    // again. A new document needs the state, the item number and the digest set back first.
    root.PrintXmlItemEndTag(a_sbuffer, a_iSize, 0);
    *a_continueCurrentXML = 0;
    return 1;
  }
  return 0;
}

int CFeController::PrintCFeCancelamento(FiscalDataController* t_FDController, char* a_sbuffer,
                                        int a_iSize) {
  if (t_FDController == nullptr || a_sbuffer == nullptr || a_iSize <= 0 || m_iInit == 0) {
    return 0;
  }
  m_FDController = t_FDController;
  memset(a_sbuffer, 0, static_cast<size_t>(a_iSize));

  const XmlItem& root = m_CFeCancel;
  const XmlItem& inf = *root[0];
  StringConcat(a_sbuffer, static_cast<unsigned>(a_iSize), kXmlHeader);
  root.PrintXmlItemStartTag(a_sbuffer, a_iSize, 0);
  inf.PrintXmlItemStartTag(a_sbuffer, a_iSize, 1);
  // Runs over children 3 to 6, so the four must stay next to each other in the tree.
  for (int i = kCancDEmi; i <= kCancEmit; ++i) inf[i]->PrintXmlItem(a_sbuffer, a_iSize, 2);
  PrintConsumerDocument(*inf[kCancDest], a_sbuffer, a_iSize);
  // The consumer group is closed by the end tag of the sale tree's "Ide",
  // as in every cancellation the printer signed.
  (*m_CFeNormal[0])[kIde]->PrintXmlItemEndTag(a_sbuffer, a_iSize, 2);
  inf[kCancTotal]->PrintXmlItem(a_sbuffer, a_iSize, 2);
  inf[kCancAssinatura]->PrintXmlItem(a_sbuffer, a_iSize, 2);
  inf.PrintXmlItemEndTag(a_sbuffer, a_iSize, 1);
  root.PrintXmlItemEndTag(a_sbuffer, a_iSize, 0);
  // Without this, CalculeHashAndSign would take the text for a cut piece and return before
  // signing.
  m_iXMLState = kStateSignature;
  return 1;
}

// ---- Digest and signature ----------------------------------------------------

int CFeController::CalculeHashAndSign(char* a_inputXml, int /*a_inputXmlSize*/,
                                      unsigned char* a_signatureBuffer,
                                      int a_signatureBufferSize) {
  // The text joins the digest before any check on the signature buffer, so the same piece must not
  // be passed again after a refusal. A null text adds nothing.
  if (a_inputXml != nullptr) {
    MD5Update(&m_Md5Context, reinterpret_cast<const unsigned char*>(a_inputXml),
              static_cast<unsigned>(strlen(a_inputXml)));
  }
  // For a cut piece the work ends here, which is why those callers may pass a null signature
  // buffer.
  if (m_iXMLState != kStateSignature) return 1;
  if (a_signatureBuffer == nullptr || a_signatureBufferSize < SIGNATURE_BLOCK_SIZE) return 0;
  memset(a_signatureBuffer, 0, static_cast<size_t>(a_signatureBufferSize));
  unsigned char digest[16];
  // Closes the digest; the context must be started anew before another document is hashed.
  MD5Final(digest, &m_Md5Context);
  return CSignature::File(digest, a_signatureBuffer, sizeof(digest)) == 1 ? 1 : 0;
}

int CFeController::SignCFe(char* a_inputXml, int a_inputXmlSize,
                           unsigned char* a_signatureBuffer, int a_signatureBufferSize) {
  // Without a full signature block the document is left as it is and the call returns 1.
  if (a_signatureBuffer == nullptr || a_signatureBufferSize < SIGNATURE_BLOCK_SIZE) return 1;
  if (a_inputXml == nullptr) return 0;
  char hex[SIGNATURE_HEX_SIZE + 1] = {};
  CSignature::StreamHextoASCII(a_signatureBuffer, hex, SIGNATURE_BLOCK_SIZE);

  char* open = strstr(a_inputXml, kSignatureOpenTag);
  if (open == nullptr) return 0;
  char* value = open + strlen(kSignatureOpenTag);
  const size_t tail = strlen(value);
  // The tail is the signature's closing tag and whatever closing tags follow it.
  if (tail >= kSignatureTailMax) return 0;
  // The document grows by the 256 digits; it must still fit its buffer.
  const size_t length = static_cast<size_t>(value - a_inputXml) + tail;
  // The comparison leaves a byte for the terminator: a text of 1000 characters becomes 1256 and
  // needs a buffer of at least 1257.
  if (a_inputXmlSize <= 0 ||
      length + SIGNATURE_HEX_SIZE >= static_cast<size_t>(a_inputXmlSize)) {
    return 0;
  }
  // The old and new places overlap, which memcpy does not allow. The extra byte carries the
  // terminator along.
  memmove(value + SIGNATURE_HEX_SIZE, value, tail + 1);
  memcpy(value, hex, SIGNATURE_HEX_SIZE);
  return 1;
}

// ---- Firmware, signature-only and library variants ---------------------------

int CFeController::GetXmlCFeNormal(FiscalDataController* t_FDController, char* a_sbuffer,
                                   int a_iSize, int* a_continueCurrentXML) {
  int result = PrintCFeNormal(t_FDController, a_sbuffer, a_iSize, a_continueCurrentXML);
  // A null flag pointer has already made the result 0, so it is not read here. A cut piece goes
  // back to the caller unsigned.
  if (result != 1 || *a_continueCurrentXML != 0) return result;
  unsigned char signature[SIGNATURE_BLOCK_SIZE];
  // Hashing must come before SignCFe, as the digest covers the document without the signature
  // digits.
  result = CalculeHashAndSign(a_sbuffer, a_iSize, signature, sizeof(signature));
  if (result == 1) result = SignCFe(a_sbuffer, a_iSize, signature, sizeof(signature));
  return result;
}

int CFeController::GetXmlCFeCancelamento(FiscalDataController* t_FDController, char* a_sbuffer,
                                         int a_iSize) {
  if (PrintCFeCancelamento(t_FDController, a_sbuffer, a_iSize) != 1) return 0;
  unsigned char signature[SIGNATURE_BLOCK_SIZE];
  int result = CalculeHashAndSign(a_sbuffer, a_iSize, signature, sizeof(signature));
  if (result == 1) result = SignCFe(a_sbuffer, a_iSize, signature, sizeof(signature));
  return result;
}

int CFeController::GetSignatureCFeNormal(FiscalDataController* t_FDController,
                                         unsigned char* a_Signature, int a_iSize) {
  if (a_Signature == nullptr || a_iSize < SIGNATURE_BLOCK_SIZE) return 0;
  WorkBuffer buffer;
  if (buffer.text() == nullptr) return 0;
  int more = 0;
  int result;
  // Each round clears and refills the same buffer. PrintCFeNormal has hashed a cut piece before
  // the next round overwrites it.
  do {
    result = PrintCFeNormal(t_FDController, buffer.text(), kCFeBufferSize, &more);
  } while (result == 1 && more == 1);
  // Only the last piece is still unhashed at this point; this call adds it and signs the whole.
  if (result == 1) result = CalculeHashAndSign(buffer.text(), kCFeBufferSize, a_Signature, a_iSize);
  return result;
}

int CFeController::GetSignatureCFeCancelamento(FiscalDataController* t_FDController,
                                               unsigned char* a_Signature, int a_iSize) {
  if (a_Signature == nullptr || a_iSize < SIGNATURE_BLOCK_SIZE) return 0;
  WorkBuffer buffer;
  if (buffer.text() == nullptr) return 0;
  if (PrintCFeCancelamento(t_FDController, buffer.text(), kCFeBufferSize) != 1) return 0;
  return CalculeHashAndSign(buffer.text(), kCFeBufferSize, a_Signature, a_iSize);
}

// The signature comes from the caller and the digest is not closed here. It goes into the last
// piece, the only one that holds the signature element.
int CFeController::GetXmlCFeNormalDLL(FiscalDataController* t_FDController, char* a_sbuffer,
                                      int a_iSize, unsigned char* a_Signature,
                                      int a_SignatureSize, int* a_continueCurrentXML) {
  int result = PrintCFeNormal(t_FDController, a_sbuffer, a_iSize, a_continueCurrentXML);
  if (result == 1 && *a_continueCurrentXML == 0) {
    result = SignCFe(a_sbuffer, a_iSize, a_Signature, a_SignatureSize);
  }
  return result;
}

int CFeController::GetXmlCFeCancelamentoDLL(FiscalDataController* t_FDController, char* a_sbuffer,
                                            int a_iSize, unsigned char* a_Signature,
                                            int a_SignatureSize) {
  if (PrintCFeCancelamento(t_FDController, a_sbuffer, a_iSize) != 1) return 0;
  return SignCFe(a_sbuffer, a_iSize, a_Signature, a_SignatureSize);
}
