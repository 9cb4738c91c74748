// The layout nodes of the CF-e XML documents, their text, and the two trees
// that a CFeController builds on its first Init.

#include <string.h>

#include "cfe/cfe_controller.h"
#include "foundation/string_util.h"

namespace {

// Marker stored in m_iInit once both trees exist. The constructor sets that field to 0, so the
// first Init on a controller builds the trees and later ones find this value and skip the work.
const uint32_t kTreesBuilt = 0xDEADBEEFu;

// Room left in a terminated text of a_iSize bytes.
int RoomLeft(const char* a_sbuffer, int a_iSize) {
  return a_iSize - static_cast<int>(strnlen(a_sbuffer, static_cast<size_t>(a_iSize)));
}

void Append(char* a_sbuffer, int a_iSize, const char* text) {
  // The size must be tested before the cast, because a negative int would turn into a huge
  // unsigned size.
  if (a_iSize > 0) StringConcat(a_sbuffer, static_cast<unsigned>(a_iSize), text);
}

}  // namespace

// ---- XmlItem -----------------------------------------------------------------

XmlItem::XmlItem() : XmlItem(nullptr) {}

// The null list and zero count matter most here: assignment and SetItem both release the old
// children first, so a new node must already hold a list that delete[] accepts.
XmlItem::XmlItem(CFeController* a_CFeController)
    : m_CFeController(a_CFeController),
      m_cID(),
      m_cFieldName(),
      m_eFieldType(ATTRIBUTE),
      m_iMinOcurrence(0),
      m_iMaxOcurrence(0),
      m_iMinDataSize(0),
      m_iMaxDataSize(0),
      m_eDataType(XML_NUMERIC),
      m_iDecimal(0),
      m_pfGetData(nullptr),
      m_iXmlItemQtd(0),
      m_XmlItemList(nullptr) {}

// Delegating first gives this node a null child list, which operator= can then release before it
// makes its own deep copy.
XmlItem::XmlItem(const XmlItem& other) : XmlItem(nullptr) { *this = other; }

XmlItem::~XmlItem() { ReleaseChildren(); }

// Frees the whole subtree, since each child's destructor calls this method for its own list.
// Pointers and references to nodes below this one are dead afterwards.
void XmlItem::ReleaseChildren() {
  // delete[] destroys the children last first.
  delete[] m_XmlItemList;
  // Clearing both fields makes a second call harmless, as happens when a node is erased and later
  // destroyed, and keeps the count from describing a freed array.
  m_XmlItemList = nullptr;
  m_iXmlItemQtd = 0;
}

// Copies everything but the child list, which operator= must duplicate itself because each node
// owns its array. The controller pointer is copied too, so a copied node reads its values from the
// source's controller until UpdateController is called.
void XmlItem::CopyFields(const XmlItem& other) {
  m_CFeController = other.GetCFeController();
  memcpy(m_cID, other.m_cID, sizeof(m_cID));
  memcpy(m_cFieldName, other.m_cFieldName, sizeof(m_cFieldName));
  m_eFieldType = other.GetFieldType();
  m_iMinOcurrence = other.GetMinOcurrence();
  m_iMaxOcurrence = other.GetMaxOcurrence();
  m_iMinDataSize = other.GetMinDataSize();
  m_iMaxDataSize = other.GetMaxDataSize();
  m_eDataType = other.GetDataType();
  m_iDecimal = other.GetDecimal();
  m_pfGetData = other.GetDataFunction();
}

XmlItem& XmlItem::operator=(const XmlItem& other) {
  // Without this test a self-assignment would release the very children it is about to copy.
  if (this == &other) return *this;
  CopyFields(other);
  ReleaseChildren();
  if (other.m_iXmlItemQtd > 0 && other.m_XmlItemList != nullptr) {
    m_XmlItemList = new XmlItem[other.m_iXmlItemQtd];
    if (m_XmlItemList != nullptr) {
      m_iXmlItemQtd = other.m_iXmlItemQtd;
      // Each element assignment runs this operator again, so the copy goes down through all levels
      // and shares no array with the source.
      for (int i = 0; i < m_iXmlItemQtd; ++i) m_XmlItemList[i] = other.m_XmlItemList[i];
    }
  }
  return *this;
}

// Sets up a node that holds other nodes. The last number is the count of children, not a size: the
// array gets exactly that many blank nodes, which the caller then fills by index. Returning this
// lets the builders configure a child and bind a reference to it in one expression.
XmlItem* XmlItem::SetItem(CFeController* a_CFeController, const char* a_cID,
                          const char* a_cFieldName, EFieldType a_eFieldType,
                          int a_iMinOcurrence, int a_iMaxOcurrence, int a_iXmlItemQtd) {
  // The longer overload releases any earlier children and resets type, sizes, decimals and getter,
  // so a node can be reused without leftovers.
  SetItem(a_CFeController, a_cID, a_cFieldName, a_eFieldType, XML_NUMERIC, a_iMinOcurrence,
          a_iMaxOcurrence, 0, 0, 0, nullptr);
  if (a_iXmlItemQtd > 0) {
    m_XmlItemList = new XmlItem[a_iXmlItemQtd];
    if (m_XmlItemList != nullptr) m_iXmlItemQtd = a_iXmlItemQtd;
  }
  return this;
}

// Sets up a node with no children. The numbers after the data type are minimum and maximum
// occurrence, minimum and maximum size, then decimals. Sizes and occurrences are only recorded:
// the print methods below do not check a value against them, while GetXmlItemMaxLength adds up the
// maximum sizes.
XmlItem* XmlItem::SetItem(CFeController* a_CFeController, const char* a_cID,
                          const char* a_cFieldName, EFieldType a_eFieldType,
                          EDataType a_eDataType, int a_iMinOcurrence, int a_iMaxOcurrence,
                          int a_iMinDataSize, int a_iMaxDataSize, int a_iDecimal,
                          XmlDataFunction a_pfGetData) {
  ReleaseChildren();
  m_CFeController = a_CFeController;
  // One less than the array size keeps SetField off the last byte, which has been zero since
  // construction and ends the text even when the ID fills the array. A null source leaves the old
  // text in place.
  SetField(m_cID, a_cID, sizeof(m_cID) - 1);
  SetField(m_cFieldName, a_cFieldName, sizeof(m_cFieldName) - 1);
  m_eFieldType = a_eFieldType;
  m_eDataType = a_eDataType;
  m_iMinOcurrence = a_iMinOcurrence;
  m_iMaxOcurrence = a_iMaxOcurrence;
  m_iMinDataSize = a_iMinDataSize;
  m_iMaxDataSize = a_iMaxDataSize;
  m_iDecimal = a_iDecimal;
  m_pfGetData = a_pfGetData;
  return this;
}

// Returns a pointer, so callers write n[0]->SetItem(...). An index outside the range yields the
// first child, or null if there are no children: with 6 children, both 6 and -1 give child 0. A
// builder that indexes past its declared count would therefore overwrite child 0, not fail.
XmlItem* XmlItem::operator[](int nIndex) {
  if (nIndex < 0 || nIndex >= m_iXmlItemQtd) return m_XmlItemList;
  return &m_XmlItemList[nIndex];
}

const XmlItem* XmlItem::operator[](int nIndex) const {
  if (nIndex < 0 || nIndex >= m_iXmlItemQtd) return m_XmlItemList;
  return &m_XmlItemList[nIndex];
}

// Returns the node to its constructed state, except that m_CFeController keeps its value.
void XmlItem::Erase() {
  ReleaseChildren();
  memset(m_cID, 0, sizeof(m_cID));
  memset(m_cFieldName, 0, sizeof(m_cFieldName));
  m_eFieldType = ATTRIBUTE;
  m_iMinOcurrence = m_iMaxOcurrence = 0;
  m_iMinDataSize = m_iMaxDataSize = 0;
  m_eDataType = XML_NUMERIC;
  m_iDecimal = 0;
  m_pfGetData = nullptr;
}

// Moves a subtree to another controller, on which the getters will then be called. The walk stops
// at a node that already has the new pointer, so it relies on a node and its descendants sharing
// one controller.
void XmlItem::UpdateController(CFeController* a_CFeController) {
  if (m_CFeController == a_CFeController) return;
  m_CFeController = a_CFeController;
  for (int i = 0; i < m_iXmlItemQtd; ++i) m_XmlItemList[i].UpdateController(a_CFeController);
}

void XmlItem::SetField(char* a_cDest, const char* a_cSource, int a_iDestMaxLength) {
  if (a_cDest == nullptr || a_cSource == nullptr || a_iDestMaxLength <= 0) return;
  // Copies at most a_iDestMaxLength characters and zero-fills the rest of
  // them; the caller keeps one byte past them for the terminator.
  int i = 0;
  for (; i < a_iDestMaxLength && a_cSource[i] != '\0'; ++i) a_cDest[i] = a_cSource[i];
  // The zero fill removes the tail of a longer earlier text, so writing "Id" over "Modelo" leaves
  // "Id" and not "Iddelo".
  for (; i < a_iDestMaxLength; ++i) a_cDest[i] = '\0';
}

// Here the destination size is the whole buffer with the terminator, unlike in the overload above.
// With a buffer of 8 and a source size of 20, 7 bytes are copied and the terminator goes to index
// 7. A negative source size gives an empty text. The copy does not stop at a terminator in the
// source, so a_iSourceSize bytes must be readable.
void XmlItem::SetField(char* a_cDest, const char* a_cSource, int a_iDestMaxSize,
                       int a_iSourceSize) {
  if (a_cDest == nullptr || a_cSource == nullptr || a_iDestMaxSize <= 0) return;
  int length = a_iSourceSize < a_iDestMaxSize - 1 ? a_iSourceSize : a_iDestMaxSize - 1;
  if (length < 0) length = 0;
  memcpy(a_cDest, a_cSource, static_cast<size_t>(length));
  a_cDest[length] = '\0';
}

// Builds a new array one longer and swaps it in. An index equal to the count appends. With 3
// children and index 1, old child 0 stays, the new one takes 1, and old 1 and 2 move to 2 and 3.
// Returns 0 for an index out of range, leaving the node as it was. Earlier pointers to children
// become invalid.
int XmlItem::InsertBefore(const XmlItem& a_Value, int a_iIndex) {
  if (a_iIndex < 0 || a_iIndex > m_iXmlItemQtd) return 0;
  XmlItem* list = new XmlItem[m_iXmlItemQtd + 1];
  if (list == nullptr) return 0;
  for (int i = 0; i < a_iIndex; ++i) list[i] = m_XmlItemList[i];
  // The value is copied while the old array still exists, so a_Value may be one of this node's own
  // children.
  list[a_iIndex] = a_Value;
  for (int i = a_iIndex; i < m_iXmlItemQtd; ++i) list[i + 1] = m_XmlItemList[i];
  // Taken before ReleaseChildren, which sets m_iXmlItemQtd to 0.
  const int count = m_iXmlItemQtd + 1;
  ReleaseChildren();
  m_XmlItemList = list;
  m_iXmlItemQtd = count;
  return 1;
}

int XmlItem::GetXmlItemMaxLength(int a_iTabLevel) const {
  const int name = static_cast<int>(strlen(m_cFieldName));
  switch (m_eFieldType) {
    case ATTRIBUTE:
    case IDENTIFICATION:
      return name + m_iMaxDataSize + 2;
    case ELEMENT:
      // The 6 covers the characters of "<", ">", "</", ">" and the newline. For "cDV" with one
      // digit at level 0 this gives 6 + 0 + 1 + 6 = 13, the length of "<cDV>1</cDV>" and its
      // newline. The tab level is counted although the print methods write no indentation.
      return 2 * name + a_iTabLevel + m_iMaxDataSize + 6;
    case GROUP: {
      // As for an element, plus a second newline after the opening tag: "Ide" at level 0 needs 13
      // characters without its children. Each child is added once, whatever its maximum
      // occurrence.
      int total = 2 * name + 2 * a_iTabLevel + 7;
      for (int i = 0; i < m_iXmlItemQtd; ++i) {
        total += m_XmlItemList[i].GetXmlItemMaxLength(a_iTabLevel + 1);
      }
      return total;
    }
    default:
      return 0;
  }
}

// ---- Node text ---------------------------------------------------------------

void XmlItem::PrintAttribute(char* a_sbuffer, int a_iSize) const {
  char value[kCFeValueSize] = {};
  const char* text = "";
  if (m_pfGetData != nullptr && m_CFeController != nullptr) {
    // The text printed is the one the getter returns, which need not be the local buffer. A null
    // return prints as an empty value between the quotes. Decimals are not completed for
    // attributes.
    text = (m_CFeController->*m_pfGetData)(value, sizeof(value));
    if (text == nullptr) text = "";
  }
  Append(a_sbuffer, a_iSize, " ");
  Append(a_sbuffer, a_iSize, m_cFieldName);
  Append(a_sbuffer, a_iSize, "=\"");
  Append(a_sbuffer, a_iSize, text);
  Append(a_sbuffer, a_iSize, "\"");
}

void XmlItem::PrintElement(char* a_sbuffer, int a_iSize) const {
  // The value, its completed decimals and the tags around it.
  char value[kCFeValueSize + 64] = {};
  if (m_pfGetData != nullptr && m_CFeController != nullptr) {
    (m_CFeController->*m_pfGetData)(value, kCFeValueSize);
    value[kCFeValueSize - 1] = '\0';
  }
  // Completes the decimals after a comma: with m_iDecimal 2, "12,5" becomes "12,50" and "7"
  // becomes "7,00". Surplus decimals are kept, so "1,234" stays as it is. With m_iDecimal 0 the
  // value is printed unchanged.
  if (m_eDataType == XML_NUMERIC && m_iDecimal > 0) {
    size_t length = strlen(value);
    int decimals = 0;
    const char* comma = strchr(value, ',');
    if (comma == nullptr) {
      value[length++] = ',';
    } else {
      decimals = static_cast<int>(strlen(comma + 1));
    }
    // Stopping one short of the array's end keeps a byte for the terminator written after the
    // loop, however large m_iDecimal is.
    while (decimals < m_iDecimal && length < sizeof(value) - 1) {
      value[length++] = '0';
      ++decimals;
    }
    value[length] = '\0';
  }
  Append(a_sbuffer, a_iSize, "<");
  Append(a_sbuffer, a_iSize, m_cFieldName);
  Append(a_sbuffer, a_iSize, ">");
  Append(a_sbuffer, a_iSize, value);
  Append(a_sbuffer, a_iSize, "</");
  Append(a_sbuffer, a_iSize, m_cFieldName);
  Append(a_sbuffer, a_iSize, ">\n");
}

// Appends the node and all its children to the text already in the buffer, which must be
// terminated on entry. The result is 1 in every case, even if the text did not fit or the kind is
// unknown. Minimum occurrences are not consulted, so optional children are written too.
int XmlItem::PrintXmlItem(char* a_sbuffer, int a_iSize, int a_iTabLevel) const {
  switch (m_eFieldType) {
    case ATTRIBUTE:
    case IDENTIFICATION:
      PrintAttribute(a_sbuffer, a_iSize);
      break;
    case ELEMENT:
      PrintElement(a_sbuffer, a_iSize);
      break;
    case GROUP:
      Append(a_sbuffer, a_iSize, "<");
      Append(a_sbuffer, a_iSize, m_cFieldName);
      // Two passes over the children are needed because attributes belong before the closing ">",
      // wherever they stand in the list. Within each pass the list order is the output order.
      for (int i = 0; i < m_iXmlItemQtd; ++i) {
        if (m_XmlItemList[i].GetFieldType() == ATTRIBUTE) {
          m_XmlItemList[i].PrintXmlItem(a_sbuffer, a_iSize, a_iTabLevel + 1);
        }
      }
      Append(a_sbuffer, a_iSize, ">\n");
      for (int i = 0; i < m_iXmlItemQtd; ++i) {
        if (m_XmlItemList[i].GetFieldType() != ATTRIBUTE) {
          m_XmlItemList[i].PrintXmlItem(a_sbuffer, a_iSize, a_iTabLevel + 1);
        }
      }
      Append(a_sbuffer, a_iSize, "</");
      Append(a_sbuffer, a_iSize, m_cFieldName);
      Append(a_sbuffer, a_iSize, ">\n");
      break;
    default:
      break;
  }
  return 1;
}

// Opens a node so that a caller can print its content separately and close it with
// PrintXmlItemEndTag. Returns 0 with nothing written if the checked room is lacking.
int XmlItem::PrintXmlItemStartTag(char* a_sbuffer, int a_iSize, int /*a_iTabLevel*/) const {
  const int name = static_cast<int>(strlen(m_cFieldName));
  switch (m_eFieldType) {
    case GROUP:
      // Counts "<", the name and the terminator; attributes and the closing ">" are not part of
      // this check.
      if (RoomLeft(a_sbuffer, a_iSize) < name + 1 + 1) return 0;
      Append(a_sbuffer, a_iSize, "<");
      Append(a_sbuffer, a_iSize, m_cFieldName);
      for (int i = 0; i < m_iXmlItemQtd; ++i) {
        const EFieldType kind = m_XmlItemList[i].GetFieldType();
        if (kind == ATTRIBUTE || kind == IDENTIFICATION) {
          m_XmlItemList[i].PrintAttribute(a_sbuffer, a_iSize);
        }
      }
      Append(a_sbuffer, a_iSize, ">\n");
      return 1;
    case ELEMENT:
      // Counts the whole tag and the terminator: "<cDV>" needs 3 + 2 + 1 = 6 free bytes.
      if (RoomLeft(a_sbuffer, a_iSize) < name + 2 + 1) return 0;
      Append(a_sbuffer, a_iSize, "<");
      Append(a_sbuffer, a_iSize, m_cFieldName);
      Append(a_sbuffer, a_iSize, ">");
      return 1;
    // Writes just the name and the equals sign, with no quotes or value and no check of the room.
    case ATTRIBUTE:
    case IDENTIFICATION:
      Append(a_sbuffer, a_iSize, " ");
      Append(a_sbuffer, a_iSize, m_cFieldName);
      Append(a_sbuffer, a_iSize, "=");
      return 1;
    default:
      return 1;
  }
}

int XmlItem::PrintXmlItemEndTag(char* a_sbuffer, int a_iSize, int /*a_iTabLevel*/) const {
  // Attributes have no end tag, so this counts as success with nothing written.
  if (m_eFieldType != ELEMENT && m_eFieldType != GROUP) return 1;
  const int name = static_cast<int>(strlen(m_cFieldName));
  // The 4 stands for "</", ">" and the newline, the 1 for the terminator. "Emit" thus needs 9 free
  // bytes.
  if (RoomLeft(a_sbuffer, a_iSize) < name + 4 + 1) return 0;
  Append(a_sbuffer, a_iSize, "</");
  Append(a_sbuffer, a_iSize, m_cFieldName);
  Append(a_sbuffer, a_iSize, ">\n");
  return 1;
}

// ---- CFeController: construction, Init and the trees -------------------------

namespace {

// The children the two trees share: the first ten of "Ide"/"ide" (the
// first one's name and type differ), the first six of "Emit" and the five
// of "AssinaturaDigital".
void SetIdeChildren(CFeController* cfe, XmlItem* ide, const char* uf_name, EDataType uf_type) {
  typedef CFeController C;
  // SetItem must already have given the node at least ten children, because an index past the
  // count lands on child 0. The reference is there because [] on the pointer itself would step
  // through memory instead of choosing a child.
  XmlItem& n = *ide;
  n[0]->SetItem(cfe, "B02", uf_name, ELEMENT, uf_type, 1, 1, 2, 2, 0, &C::Get_xUF);
  n[1]->SetItem(cfe, "B03", "cNF", ELEMENT, XML_NUMERIC, 1, 1, 6, 6, 0, &C::Get_cNF);
  n[2]->SetItem(cfe, "B04", "Mod", ELEMENT, XML_ALFANUMERIC, 1, 1, 2, 2, 0, &C::Get_mod);
  n[3]->SetItem(cfe, "B05", "Nserie", ELEMENT, XML_ALFANUMERIC, 1, 1, 20, 20, 0, &C::Get_nserie);
  n[4]->SetItem(cfe, "B06", "nCF-e-ECF", ELEMENT, XML_NUMERIC, 1, 1, 1, 9, 0, &C::Get_nCFe);
  n[5]->SetItem(cfe, "B07", "dRef", ELEMENT, XML_DATE, 1, 1, 10, 10, 0, &C::Get_dRef);
  n[6]->SetItem(cfe, "B08", "nCRZ", ELEMENT, XML_NUMERIC, 1, 1, 1, 4, 0, &C::Get_nCRZ);
  n[7]->SetItem(cfe, "B09", "dEmi", ELEMENT, XML_DATE, 1, 1, 10, 10, 0, &C::Get_dEmi);
  n[8]->SetItem(cfe, "B10", "hEmi", ELEMENT, XML_TIME, 1, 1, 8, 8, 0, &C::Get_hEmi);
  n[9]->SetItem(cfe, "B11", "cDV", ELEMENT, XML_NUMERIC, 1, 1, 1, 1, 0, &C::Get_cDV);
}

void SetEmitChildren(CFeController* cfe, XmlItem* emit) {
  typedef CFeController C;
  XmlItem& n = *emit;
  n[0]->SetItem(cfe, "C02", "CNPJ", ELEMENT, XML_ALFANUMERIC, 1, 1, 14, 14, 0, &C::Get_CNPJ_emit);
  n[1]->SetItem(cfe, "C03", "xNome", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 60, 0,
                &C::Get_xNome_emit);
  // A minimum occurrence of 0, here and for IM, marks the element as optional.
  n[2]->SetItem(cfe, "C04", "xFant", ELEMENT, XML_ALFANUMERIC, 0, 1, 1, 60, 0, &C::Get_xFant);
  n[3]->SetItem(cfe, "C05", "xEndereco", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 120, 0,
                &C::Get_xEndereco_emit);
  n[4]->SetItem(cfe, "C06", "IE", ELEMENT, XML_ALFANUMERIC, 1, 1, 12, 12, 0, &C::Get_IE);
  n[5]->SetItem(cfe, "C07", "IM", ELEMENT, XML_ALFANUMERIC, 0, 1, 1, 15, 0, &C::Get_IM);
}

void SetSignatureChildren(CFeController* cfe, XmlItem* sig) {
  typedef CFeController C;
  XmlItem& n = *sig;
  n[0]->SetItem(cfe, "ZA02", "AlgoritmoDaAssinatura", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 10, 0,
                &C::GetNewSig_Algoritmo);
  // The escape puts the single Latin-1 byte for "ã" in the name, so strlen counts 6 characters and
  // the tag carries that byte unchanged. Saving the name as UTF-8 would alter both length and
  // output.
  n[1]->SetItem(cfe, "ZA03", "Vers\xE3o", ELEMENT, XML_ALFANUMERIC, 1, 1, 4, 4, 0,
                &C::GetNewSig_Versao);
  n[2]->SetItem(cfe, "ZA04", "ExtensaoChave", ELEMENT, XML_ALFANUMERIC, 1, 1, 4, 4, 0,
                &C::GetNewSig_ExtensaoChave);
  n[3]->SetItem(cfe, "ZA05", "Hash", ELEMENT, XML_ALFANUMERIC, 1, 1, 3, 3, 0, &C::GetNewSig_Hash);
  n[4]->SetItem(cfe, "ZA06", "Assinatura", ELEMENT, XML_ALFANUMERIC, 1, 1, 64, 256, 0,
                &C::GetNewSig_Assinatura);
}

}  // namespace

CFeController::CFeController() : CFeController(nullptr) {}

// Both trees stay empty until Init, so indexing them before that yields null.
CFeController::CFeController(FiscalDataController* a_FDController)
    : m_CFeNormal(),
      m_CFeCancel(),
      m_FDController(a_FDController),
      m_iItemNumber(0),
      m_iRegPagNumber(0),
      m_iInit(0),
      m_iXMLState(0),
      m_Md5Context(),
      m_VersaoLayoutXML(1) {}

CFeController::~CFeController() {
  m_CFeCancel.Erase();
  m_CFeNormal.Erase();
}

// Restarts the state of a document on every call but builds the trees only once. The layout
// version is just stored; neither builder reads it, so the trees do not change with it.
int CFeController::Init(int tVersaoLayout) {
  MD5Init(&m_Md5Context);
  m_iXMLState = 0;
  m_iItemNumber = 0;
  m_VersaoLayoutXML = tVersaoLayout;
  if (m_iInit != kTreesBuilt) {
    BuildCFeNormalTree();
    BuildCFeCancelTree();
    // Set last, so the marker is present only after both builders have returned.
    m_iInit = kTreesBuilt;
  }
  return 1;
}

// The trees below are the documents' layout: names, order and kinds are what
// the printer signs. Positions in the comments count children from the root.

void CFeController::BuildCFeNormalTree() {
  typedef CFeController C;
  XmlItem& root = m_CFeNormal;
  // The three numbers are minimum occurrence, maximum occurrence and child count.
  root.SetItem(this, "ROOT", "CFeECF", GROUP, 1, 1, 1);

  // References like this one stay valid while the tree is filled, since each parent's array is
  // allocated once, before its children are set. Calling SetItem or InsertBefore on a parent later
  // would leave them dangling. The count of 15 must match the indexes 0 to 14 used below.
  XmlItem& inf = *root[0]->SetItem(this, "A01", "infCFeECF", GROUP, 1, 1, 15);
  inf[0]->SetItem(this, "A02", "Vers\xE3o", ATTRIBUTE, XML_NUMERIC, 1, 1, 1, 4, 2, &C::Get_versao);
  inf[1]->SetItem(this, "A04", "Id", IDENTIFICATION, XML_ALFANUMERIC, 1, 1, 47, 47, 0, &C::Get_Id);
  inf[2]->SetItem(this, "A05", "indCFCanc", ATTRIBUTE, XML_ALFANUMERIC, 1, 1, 1, 1, 0,
                  &C::Get_indCFCanc);
  inf[3]->SetItem(this, "A06", "Marca", ATTRIBUTE, XML_ALFANUMERIC, 1, 1, 1, 20, 0, &C::Get_marca);
  inf[4]->SetItem(this, "A07", "Modelo", ATTRIBUTE, XML_ALFANUMERIC, 1, 1, 1, 20, 0,
                  &C::Get_modelo);
  inf[5]->SetItem(this, "A08", "Tipo", ATTRIBUTE, XML_ALFANUMERIC, 1, 1, 1, 7, 0, &C::Get_tipo);
  inf[6]->SetItem(this, "A09", "versaoSB", ATTRIBUTE, XML_NUMERIC, 1, 1, 6, 6, 0,
                  &C::Get_versaoSB);

  // Twelve children: the ten set by SetIdeChildren and two that only this tree has, at 10 and 11.
  XmlItem& ide = *inf[7]->SetItem(this, "B01", "Ide", GROUP, 1, 1, 12);
  SetIdeChildren(this, &ide, "Xuf", XML_ALFANUMERIC);
  ide[10]->SetItem(this, "B12", "IdPAF", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 84, 0, &C::Get_IdPAF);
  ide[11]->SetItem(this, "B13", "hVerao", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 1, 0,
                   &C::Get_hVerao);

  XmlItem& emit = *inf[8]->SetItem(this, "C01", "Emit", GROUP, 1, 1, 9);
  SetEmitChildren(this, &emit);
  emit[6]->SetItem(this, "C14", "CRT", ELEMENT, XML_NUMERIC, 1, 1, 1, 1, 0, &C::Get_CRT);
  emit[7]->SetItem(this, "C15", "cRegTribISSQN", ELEMENT, XML_NUMERIC, 0, 1, 1, 1, 0,
                   &C::Get_cRegTribISSQN);
  // ID C08 comes after C14 and C15 on purpose of position alone: the index decides the printed
  // order, not the ID.
  emit[8]->SetItem(this, "C08", "indRatISSQN", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 1, 0,
                   &C::Get_indRatISSQN);

  XmlItem& dest = *inf[9]->SetItem(this, "E01", "Dest", GROUP, 1, 1, 4);
  dest[0]->SetItem(this, "E02", "CNPJ", ELEMENT, XML_ALFANUMERIC, 0, 1, 14, 14, 0,
                   &C::Get_CNPJ_dest);
  dest[1]->SetItem(this, "E03", "CPF", ELEMENT, XML_ALFANUMERIC, 0, 1, 11, 11, 0, &C::Get_CPF);
  dest[2]->SetItem(this, "E04", "xNome", ELEMENT, XML_ALFANUMERIC, 0, 1, 2, 60, 0,
                   &C::Get_xNome_dest);
  dest[3]->SetItem(this, "E05", "xEndereco", ELEMENT, XML_ALFANUMERIC, 0, 1, 1, 79, 0,
                   &C::Get_xEndereco_dest);

  XmlItem& det = *inf[10]->SetItem(this, "H01", "Det", GROUP, 1, 1, 4);
  det[0]->SetItem(this, "H02", "nItem", ATTRIBUTE, XML_NUMERIC, 1, 1, 1, 3, 0, &C::Get_nItem);
  XmlItem& prod = *det[1]->SetItem(this, "I01", "Prod", GROUP, 1, 1, 14);
  // Some IDs occur twice in this group, such as I03 for cEAN and xProd, so an ID does not identify
  // a child; its position does.
  prod[0]->SetItem(this, "I02", "cProd", ELEMENT, XML_ALFANUMERIC, 0, 1, 1, 60, 0, &C::Get_cProd);
  prod[1]->SetItem(this, "I03", "cEAN", ELEMENT, XML_ALFANUMERIC, 0, 1, 0, 14, 0, &C::Get_cEAN);
  prod[2]->SetItem(this, "I03", "xProd", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 120, 0, &C::Get_xProd);
  prod[3]->SetItem(this, "I05", "NCM", ELEMENT, XML_ALFANUMERIC, 0, 1, 2, 8, 0, &C::Get_NCM);
  prod[4]->SetItem(this, "I06", "CFOP", ELEMENT, XML_NUMERIC, 1, 1, 4, 4, 0, &C::Get_CFOP);
  prod[5]->SetItem(this, "I04", "uCom", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 6, 0, &C::Get_uCom);
  // Quantities have 4 decimals and prices 2, so a getter's "2" is printed as "2,0000" here and as
  // "2,00" in vUnCom.
  prod[6]->SetItem(this, "I05", "qCom", ELEMENT, XML_NUMERIC, 1, 1, 1, 15, 4, &C::Get_qCom);
  prod[7]->SetItem(this, "I06", "qCancCom", ELEMENT, XML_NUMERIC, 1, 1, 1, 15, 4,
                   &C::Get_qCancCom);
  prod[8]->SetItem(this, "I07", "vUnCom", ELEMENT, XML_NUMERIC, 1, 1, 1, 15, 2, &C::Get_vUnCom);
  prod[9]->SetItem(this, "I08", "vProd", ELEMENT, XML_NUMERIC, 1, 1, 1, 15, 2, &C::Get_vProd);
  prod[10]->SetItem(this, "I09", "indRegra", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 1, 0,
                    &C::Get_indRegra);
  // vDesc and vAcres also occur under Total with other getters. All getters have the same type, so
  // the compiler will not notice if the item and subtotal ones are swapped.
  prod[11]->SetItem(this, "I10", "vDesc", ELEMENT, XML_NUMERIC, 0, 1, 1, 15, 2,
                    &C::Get_vDesc_item);
  prod[12]->SetItem(this, "I11", "vAcres", ELEMENT, XML_NUMERIC, 0, 1, 1, 15, 2,
                    &C::Get_vAcres_item);
  prod[13]->SetItem(this, "I12", "vCancAcres", ELEMENT, XML_NUMERIC, 0, 1, 1, 15, 2,
                    &C::Get_vCancAcres);

  XmlItem& imposto = *det[2]->SetItem(this, "M01", "imposto", GROUP, 1, 1, 2);
  // All four variants exist side by side and share getters such as Get_Orig. Printing this node
  // with PrintXmlItem writes all of them, so a caller that wants one variant has to print that
  // child itself.
  XmlItem& icms = *imposto[0]->SetItem(this, "N01", "ICMS", GROUP, 1, 1, 4);
  XmlItem& icms00 = *icms[0]->SetItem(this, "N02", "ICMS00", GROUP, 1, 1, 3);
  icms00[0]->SetItem(this, "N06", "Orig", ELEMENT, XML_NUMERIC, 1, 1, 1, 1, 0, &C::Get_Orig);
  icms00[1]->SetItem(this, "N07", "CST", ELEMENT, XML_NUMERIC, 1, 1, 2, 2, 0, &C::Get_CST);
  icms00[2]->SetItem(this, "N08", "pICMS", ELEMENT, XML_NUMERIC, 1, 1, 5, 5, 2, &C::Get_pICMS);
  XmlItem& icms40 = *icms[1]->SetItem(this, "N03", "ICMS40", GROUP, 1, 1, 2);
  icms40[0]->SetItem(this, "N06", "Orig", ELEMENT, XML_NUMERIC, 1, 1, 1, 1, 0, &C::Get_Orig);
  icms40[1]->SetItem(this, "N07", "CST", ELEMENT, XML_NUMERIC, 1, 1, 2, 2, 0, &C::Get_CST);
  XmlItem& sn102 = *icms[2]->SetItem(this, "N04", "ICMSSN102", GROUP, 1, 1, 2);
  sn102[0]->SetItem(this, "N06", "Orig", ELEMENT, XML_NUMERIC, 1, 1, 1, 1, 0, &C::Get_Orig);
  sn102[1]->SetItem(this, "N10", "CSOSN", ELEMENT, XML_NUMERIC, 1, 1, 3, 3, 0, &C::Get_CSOSN);
  XmlItem& sn900 = *icms[3]->SetItem(this, "N05", "ICMSSN900", GROUP, 1, 1, 3);
  sn900[0]->SetItem(this, "N06", "Orig", ELEMENT, XML_NUMERIC, 1, 1, 1, 1, 0, &C::Get_Orig);
  sn900[1]->SetItem(this, "N10", "CSOSN", ELEMENT, XML_NUMERIC, 1, 1, 2, 2, 0, &C::Get_CSOSN);
  sn900[2]->SetItem(this, "N08", "pICMS", ELEMENT, XML_NUMERIC, 1, 1, 5, 5, 2, &C::Get_pICMS);
  XmlItem& issqn = *imposto[1]->SetItem(this, "U01", "ISSQN", GROUP, 0, 1, 6);
  issqn[0]->SetItem(this, "U02", "vAliq", ELEMENT, XML_NUMERIC, 0, 1, 5, 5, 2, &C::Get_vAliq);
  issqn[1]->SetItem(this, "U06", "cMunFG", ELEMENT, XML_NUMERIC, 1, 1, 7, 7, 0, &C::Get_cMunFG);
  issqn[2]->SetItem(this, "U07", "cListServ", ELEMENT, XML_ALFANUMERIC, 0, 1, 5, 5, 0,
                    &C::Get_cListServ);
  issqn[3]->SetItem(this, "U08", "cServTribMum", ELEMENT, XML_ALFANUMERIC, 0, 1, 20, 20, 0,
                    &C::Get_cServTribMun);
  issqn[4]->SetItem(this, "U09", "cNatOp", ELEMENT, XML_NUMERIC, 1, 1, 2, 2, 0, &C::Get_cNatOp);
  issqn[5]->SetItem(this, "U10", "indIncFisc", ELEMENT, XML_NUMERIC, 1, 1, 1, 1, 0,
                    &C::Get_indIncFisc);
  det[3]->SetItem(this, "V01", "infAdProd", ELEMENT, XML_ALFANUMERIC, 0, 1, 1, 500, 0,
                  &C::Get_infAdProd);

  // The one group with a maximum above 1. It is still a single node, and GetXmlItemMaxLength
  // counts it once, not ten times.
  XmlItem& mp = *inf[11]->SetItem(this, "VA01", "MP", GROUP, 1, 10, 3);
  mp[0]->SetItem(this, "VA02", "cMP", ELEMENT, XML_NUMERIC, 1, 1, 2, 2, 0, &C::Get_cMP);
  mp[1]->SetItem(this, "VA04", "xMP", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 20, 0, &C::Get_xMP);
  mp[2]->SetItem(this, "VA03", "vMP", ELEMENT, XML_NUMERIC, 1, 1, 1, 15, 2, &C::Get_vMP);

  XmlItem& total = *inf[12]->SetItem(this, "W01", "Total", GROUP, 1, 1, 4);
  total[0]->SetItem(this, "W05", "vDesc", ELEMENT, XML_NUMERIC, 0, 1, 1, 15, 2,
                    &C::Get_vDesc_subtotal);
  total[1]->SetItem(this, "W10", "vAcres", ELEMENT, XML_NUMERIC, 0, 1, 1, 15, 2,
                    &C::Get_vAcres_subtotal);
  total[2]->SetItem(this, "W11", "vCF-e-ECF", ELEMENT, XML_NUMERIC, 1, 1, 1, 15, 2, &C::Get_vCFe);
  XmlItem& descAcr = *total[3]->SetItem(this, "W19", "DescAcrEntr", GROUP, 0, 1, 3);
  descAcr[0]->SetItem(this, "W20", "vDescSubtot", ELEMENT, XML_NUMERIC, 0, 1, 1, 15, 2,
                      &C::Get_vDescSubtot);
  descAcr[1]->SetItem(this, "W21", "vAcresSubtot", ELEMENT, XML_NUMERIC, 0, 1, 1, 15, 2,
                      &C::Get_vAcresSubtot);
  descAcr[2]->SetItem(this, "W22", "vCancAcresSubtot", ELEMENT, XML_NUMERIC, 0, 1, 15, 15, 2,
                      &C::Get_vCancAcresSubtot);

  XmlItem& adic = *inf[13]->SetItem(this, "Z01", "infAdic", GROUP, 1, 1, 1);
  adic[0]->SetItem(this, "Z02", "infCpl", ELEMENT, XML_ALFANUMERIC, 0, 1, 1, 1024, 0,
                   &C::Get_infCpl);

  XmlItem& sig = *inf[14]->SetItem(this, "ZA01", "AssinaturaDigital", GROUP, 1, 1, 5);
  SetSignatureChildren(this, &sig);
}

void CFeController::BuildCFeCancelTree() {
  typedef CFeController C;
  XmlItem& root = m_CFeCancel;
  root.SetItem(this, "ROOT", "CF-e-ECFCanc", GROUP, 1, 1, 1);

  XmlItem& inf = *root[0]->SetItem(this, "A01", "infCF-e-ECF", GROUP, 1, 1, 10);
  inf[0]->SetItem(this, "A02", "Vers\xE3o", ATTRIBUTE, XML_NUMERIC, 1, 1, 1, 4, 2,
                  &C::Get_versao_canc);
  inf[1]->SetItem(this, "A05", "Id", IDENTIFICATION, XML_ALFANUMERIC, 1, 1, 47, 47, 0, &C::Get_Id);
  inf[2]->SetItem(this, "A06", "chCanc", IDENTIFICATION, XML_ALFANUMERIC, 1, 1, 47, 47, 0,
                  &C::Get_chCanc);
  // These two sit directly under the main group and use their own _canc getters; the dEmi and hEmi
  // inside "ide" read Get_dEmi and Get_hEmi.
  inf[3]->SetItem(this, "A07", "dEmi", ELEMENT, XML_DATE, 1, 1, 10, 10, 0, &C::Get_dEmi_canc);
  inf[4]->SetItem(this, "A08", "hEmi", ELEMENT, XML_TIME, 1, 1, 8, 8, 0, &C::Get_hEmi_canc);

  XmlItem& ide = *inf[5]->SetItem(this, "B01", "ide", GROUP, 1, 1, 10);
  // The different data type does not alter the printed value, because PrintElement looks at it
  // only when decimals are set and this element has 0.
  SetIdeChildren(this, &ide, "XUF", XML_NUMERIC);

  // Exactly the six shared children, so SetEmitChildren fills the group completely; the normal
  // tree adds three more.
  XmlItem& emit = *inf[6]->SetItem(this, "C01", "Emit", GROUP, 1, 1, 6);
  SetEmitChildren(this, &emit);

  XmlItem& dest = *inf[7]->SetItem(this, "E01", "Dest", GROUP, 1, 1, 2);
  dest[0]->SetItem(this, "E02", "CNPJ", ELEMENT, XML_ALFANUMERIC, 0, 1, 14, 14, 0,
                   &C::Get_CNPJ_dest);
  dest[1]->SetItem(this, "E03", "CPF", ELEMENT, XML_ALFANUMERIC, 0, 1, 11, 11, 0, &C::Get_CPF);

  XmlItem& total = *inf[8]->SetItem(this, "W01", "Total", GROUP, 1, 1, 1);
  total[0]->SetItem(this, "W11", "vCF-e-ECF", ELEMENT, XML_NUMERIC, 1, 1, 15, 15, 2, &C::Get_vCFe);

  XmlItem& sig = *inf[9]->SetItem(this, "ZA01", "AssinaturaDigital", GROUP, 1, 1, 5);
  SetSignatureChildren(this, &sig);
}
