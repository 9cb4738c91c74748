// The value functions and formatters of the CF-e XML documents, the text of
// the layout nodes, and the controller's trees.

#include <locale.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "reports/cfe_receipt_fixture.h"

namespace {

// Keeps the member-function pointers in the case tables short, since each one has to spell out its
// class.
typedef CFeController C;

}  // namespace

// Holds one controller for the whole test, so value functions, formatters and trees can be called
// on their own, without printing a document around them.
class CFeValuesTest : public CFeReceiptTest {
 protected:
  // Value functions receive just a buffer and its size, so the controller must already know the
  // data they read. The print calls take the data controller as a parameter instead.
  CFeValuesTest() {
    cfe_.Init(1);
    cfe_.SetFDController(&fdc_);
  }

  // Returns what stands at the start of the buffer and ignores the pointer the function returns.
  // For Get_chCanc the two differ. The buffer starts zeroed, so a function that writes nothing
  // gives an empty text.
  std::string Value(XmlDataFunction function) {
    char buffer[kCFeValueSize] = {};
    (cfe_.*function)(buffer, sizeof(buffer));
    return buffer;
  }

  CFeController cfe_;
};

TEST_F(CFeValuesTest, ValueFunctionsShapeTheirTexts) {
  SampleReceipt();
  // Item and payment are zero-based, while the printed item number counts from one: item 1 gives
  // "2". That item also shows the arithmetic, 2,500 times 12,50 making 31,25. An index past the
  // end yields -1 in the text fields and -0,0001 in the money field, which is -1 counted in
  // ten-thousandths.
  struct Case {
    const char* name;
    int item;
    int payment;
    XmlDataFunction function;
    std::string text;
  } cases[] = {
      {"Id", 0, 0, &C::Get_Id, "CF-e-ECF21160123456789012345670000000010403202400109"},
      {"cDV", 0, 0, &C::Get_cDV, "09"},
      {"versaoSB", 0, 0, &C::Get_versaoSB, "010002"},
      {"indCFCanc", 0, 0, &C::Get_indCFCanc, "N"},
      {"hVerao", 0, 0, &C::Get_hVerao, "N"},
      {"dRef", 0, 0, &C::Get_dRef, "2024-03-04"},
      {"hEmi", 0, 0, &C::Get_hEmi, "10:00:00"},
      {"xNome", 0, 0, &C::Get_xNome_emit, "MERCADO SOL &amp; LUA"},
      {"IdPAF", 0, 0, &C::Get_IdPAF, "PAF&lt;1&gt;"},
      {"infCpl", 0, 0, &C::Get_infCpl, "OBRIGADO &quot;VOLTE&quot; SEMPRE"},
      {"CNPJ of a CPF", 0, 0, &C::Get_CNPJ_dest, ""},
      {"nItem", 1, 0, &C::Get_nItem, "2"},
      {"qCom", 1, 0, &C::Get_qCom, "2,500"},
      {"qCancCom of a live item", 1, 0, &C::Get_qCancCom, "0"},
      {"vUnCom", 1, 0, &C::Get_vUnCom, "12,50"},
      {"vProd", 1, 0, &C::Get_vProd, "31,25"},
      {"pICMS 18%", 0, 0, &C::Get_pICMS, "18,00"},
      {"vAliq 5%", 1, 0, &C::Get_vAliq, "05,00"},
      {"cMP", 0, 1, &C::Get_cMP, "3"},
      {"xMP", 0, 1, &C::Get_xMP, "Cart\xE3o de Cr\xE9" "dito"},
      {"vMP", 0, 1, &C::Get_vMP, "31,25"},
      {"vCF-e-ECF", 0, 0, &C::Get_vCFe, "41,25"},
      {"vDescSubtot not applied", 0, 0, &C::Get_vDescSubtot, "0,00"},
      {"nItem past the items", 9, 0, &C::Get_nItem, "-1"},
      {"cMP past the payments", 0, 5, &C::Get_cMP, "-1"},
      {"vMP past the payments", 0, 5, &C::Get_vMP, "-0,0001"},
      {"Assinatura", 0, 0, &C::GetNewSig_Assinatura, ""},
      {"Algoritmo", 0, 0, &C::GetNewSig_Algoritmo, "RSA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both indexes are set for every case, because the controller keeps them between calls and a
    // case would otherwise read the item or payment of the one before.
    cfe_.SetItemNumber(c.item);
    cfe_.SetRegPagNumber(c.payment);
    EXPECT_EQ(c.text, Value(c.function));
  }
}

TEST_F(CFeValuesTest, CancellationValues) {
  SampleReceipt();
  CmdCancelaCupom cancel;
  // The cancellation runs at 10:05, five minutes after the receipt's 10:00:00, so the two emission
  // times cannot be confused.
  ASSERT_EQ(1, Run(cancel, At(10, 5)));
  EXPECT_EQ("S", Value(&C::Get_indCFCanc));
  EXPECT_EQ("10:05:00", Value(&C::Get_hEmi_canc));
  // "chCanc" carries the receipt's own key alone; "Id" the cancellation's.
  char buffer[kCFeValueSize] = {};
  // Called directly because the returned pointer is what counts here: it lies 8 characters into
  // the buffer, the length of the "CF-e-ECF" prefix that Id carries, and leaves the 44 digits of
  // the key.
  const char* key = cfe_.Get_chCanc(buffer, sizeof(buffer));
  EXPECT_EQ(buffer + 8, key);
  EXPECT_EQ("21160123456789012345670000000010403202400109", std::string(key));
  EXPECT_EQ("CF-e-ECF21160123456789012345670000000020403202400262", Value(&C::Get_Id));
}

TEST_F(CFeValuesTest, ItemValuesByTaxAndStatus) {
  OpenFor("", "");
  ASSERT_EQ(1, Sell("T", 2, 1500, 1000));
  ASSERT_EQ(1, Sell("F", 1, 1000, 1000));
  CmdCancelaItem cancel;
  // The command counts items from one and SetItemNumber counts from zero, so the cancelled item is
  // item 0 in the table below.
  cancel.m_iSeqItem = 1;
  ASSERT_EQ(1, Run(cancel, At(10, 2)));
  // A cancelled item keeps its quantity in qCom and repeats it in qCancCom, while a live item has
  // "0" there. A quantity sold as 1500 prints as "1,500", but a whole one, sold as 1000, prints as
  // "1" with no decimals.
  struct Case {
    int item;
    XmlDataFunction function;
    const char* text;
  } cases[] = {
      {0, &C::Get_pICMS, "07,00"},
      {1, &C::Get_pICMS, "00,00"},
      {0, &C::Get_qCancCom, "1,500"},  // a cancelled item's quantity
      {0, &C::Get_qCom, "1,500"},
      {1, &C::Get_qCancCom, "0"},
      {1, &C::Get_qCom, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    cfe_.SetItemNumber(c.item);
    EXPECT_EQ(c.text, Value(c.function));
  }
}

TEST_F(CFeValuesTest, MoneyHasTwoToFourDecimals) {
  // Missing decimals are filled up to two, so "12,3" becomes "12,30". A third or fourth decimal is
  // kept rather than rounded away, and the sign stays in front.
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {
      {"12,34", "12,34"},   {"12,3", "12,30"},     {"0,05", "0,05"},  {"12,345", "12,345"},
      {"12,3456", "12,3456"}, {"-3,5", "-3,50"}, {"0", "0,00"},     {"100", "100,00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    char buffer[16] = {};
    EXPECT_EQ(c.text, std::string(cfe_.FinancialToString(buffer, sizeof(buffer), Money(c.value))));
  }
  // The full text "100,00" needs 7 bytes with its terminator. Four bytes leave room for three
  // characters, so the text is cut just before the comma.
  char small[4] = {};
  EXPECT_EQ("100", std::string(cfe_.FinancialToString(small, sizeof(small), Money("100"))));
}

TEST_F(CFeValuesTest, DoubleHasSixDecimalsAfterAPointInEveryLocale) {
  // A host locale whose decimal separator is a comma changes nothing.
  const std::string saved = setlocale(LC_NUMERIC, nullptr);
  // Takes the first of the two locales that the host has installed. With neither installed the
  // loop changes nothing and the cases run in the locale already set.
  for (const char* comma : {"pt_BR.UTF-8", "de_DE.UTF-8"}) {
    if (setlocale(LC_NUMERIC, comma) != nullptr) break;
  }
  // The size includes the terminator, so size 4 leaves "12." of 12.340000. Digits past the sixth
  // decimal are rounded: 2.0000005 gives 2.000001 and 1e-7 gives zero. The text for 1e33 has 33
  // digits, a point and 6 decimals, 40 characters that exactly fill size 41.
  struct Case {
    double value;
    int size;
    const char* text;
  } cases[] = {
      {12.34, 41, "12.340000"},  {-0.5, 41, "-0.500000"},     {0, 41, "0.000000"},
      {1e-7, 41, "0.000000"},    {2.0000005, 41, "2.000001"}, {12.34, 4, "12."},
      {1e33, 41, "999999999999999945575230987042816.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[64];
    // Filled with a visible character, so that a missing terminator would show up as extra text in
    // the comparison.
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(c.text, std::string(cfe_.DoubleToString(buffer, c.size, c.value)));
  }
  // The largest double, wider than any buffer, is cut, never overrun.
  char buffer[41];
  // The value has 309 digits before its point, so the 40 characters that fit are all leading
  // digits and no point appears.
  EXPECT_EQ(40u, strlen(cfe_.DoubleToString(buffer, sizeof(buffer), 1.7976931348623157e308)));
  EXPECT_EQ("1797693134862315708145274237317043567980", std::string(buffer));
  // The locale belongs to the whole process, so later tests would inherit the comma without this.
  // The name was copied into a string because a later setlocale call may overwrite the storage the
  // first one returned.
  setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(CFeValuesTest, SpecialCharactersAreEscapedAndBytesFromHalfAnEmptyTheText) {
  // One tab or one byte of 0x80 or above empties the whole text, not just that character, while
  // line breaks and 0x7F pass. For the last two cases, "abc&amp;" has 8 characters: size 10 allows
  // 8 and keeps the entity, size 9 allows 7 and drops it.
  struct Case {
    const char* text;
    int size;
    const char* escaped;
  } cases[] = {
      {"A&B<C>D", 64, "A&amp;B&lt;C&gt;D"},
      {"\"it's\"", 64, "&quot;it&apos;s&quot;"},
      {"two\r\nlines\n", 64, "two\r\nlines\n"},
      {"tab\there", 64, ""},
      {"caf\xE9", 64, ""},
      {"\x80", 64, ""},
      {"\x7F~", 64, "\x7F~"},
      // At most size - 2 characters; an entity that does not fit is left
      // out whole, with everything after it.
      {"abcdef", 5, "abc"},
      {"abc&def", 9, "abc"},
      {"abc&def", 10, "abc&amp;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The filter rewrites the text in place. The 16 extra bytes hold inputs longer than the size
    // passed in, such as "abcdef" with size 5.
    std::vector<char> buffer(static_cast<size_t>(c.size) + 16, '\0');
    strcpy(buffer.data(), c.text);
    EXPECT_EQ(std::string(c.escaped), cfe_.FilterSpecialChars(buffer.data(), c.size));
  }
}

TEST_F(CFeValuesTest, NumericElementsGetTheirDecimalsCompleted) {
  OwnModel own;
  // Completion only adds: "1,5" gains one zero, "12,3456" keeps its four decimals, and an empty
  // value becomes ",00". With zero decimals no comma is added. Alphanumeric and date elements
  // ignore the decimals setting.
  struct Case {
    EDataType type;
    int decimals;
    const char* value;
    const char* text;
  } cases[] = {
      {XML_NUMERIC, 2, "5", "<v>5,00</v>\n"},
      {XML_NUMERIC, 2, "12,3456", "<v>12,3456</v>\n"},
      {XML_NUMERIC, 4, "0", "<v>0,0000</v>\n"},
      {XML_NUMERIC, 2, "", "<v>,00</v>\n"},
      {XML_NUMERIC, 2, "1,5", "<v>1,50</v>\n"},
      {XML_NUMERIC, 0, "5", "<v>5</v>\n"},
      {XML_ALFANUMERIC, 2, "5", "<v>5</v>\n"},
      {XML_DATE, 2, "5", "<v>5</v>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " " + std::to_string(c.type));
    // Get_IdPAF serves as the value source because its text can be set freely in the model, which
    // lets each case feed any value to the node.
    fdc_.DadosPDV_SetIdAplicativo(c.value, static_cast<int>(strlen(c.value)));
    XmlItem node;
    node.SetItem(&cfe_, "X1", "v", ELEMENT, c.type, 1, 1, 1, 15, c.decimals, &C::Get_IdPAF);
    char buffer[64] = {};
    EXPECT_EQ(1, node.PrintXmlItem(buffer, sizeof(buffer), 0));
    EXPECT_EQ(std::string(c.text), buffer);
  }
}

TEST_F(CFeValuesTest, GroupsWriteAttributesInTheStartTagAndTheRestInside) {
  XmlItem group;
  // The last argument is the number of children, which can then be filled in through the index
  // operator.
  group.SetItem(&cfe_, "G", "g", GROUP, 1, 1, 3);
  group[0]->SetItem(&cfe_, "E", "e", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 3, 0,
                    &C::GetNewSig_Hash);
  // The element comes first among the children, yet both attributes still land in the start tag. A
  // node without a value function is written with an empty value, not left out.
  group[1]->SetItem(&cfe_, "A", "a", ATTRIBUTE, XML_ALFANUMERIC, 1, 1, 1, 3, 0, nullptr);
  group[2]->SetItem(&cfe_, "B", "b", ATTRIBUTE, XML_ALFANUMERIC, 1, 1, 1, 3, 0,
                    &C::GetNewSig_Versao);
  char buffer[128] = {};
  EXPECT_EQ(1, group.PrintXmlItem(buffer, sizeof(buffer), 0));
  EXPECT_EQ("<g a=\"\" b=\"0001\">\n<e>MD5</e>\n</g>\n", std::string(buffer));

  // Tags that do not fit the buffer are not written.
  const char kStart[] = "<g a=\"\" b=\"0001\">\n";
  memset(buffer, 0, sizeof(buffer));
  EXPECT_EQ(0, group.PrintXmlItemStartTag(buffer, 2, 0));
  EXPECT_EQ(0, group.PrintXmlItemEndTag(buffer, 5, 0));
  EXPECT_EQ("", std::string(buffer));
  EXPECT_EQ(1, group.PrintXmlItemStartTag(buffer, 3, 0));
  EXPECT_EQ(1, group.PrintXmlItemStartTag(buffer, sizeof(buffer), 0));
  EXPECT_NE(std::string::npos, std::string(buffer).find(kStart));
  memset(buffer, 0, sizeof(buffer));
  // The end tag has 5 characters including its line break, so 6 bytes are the least that hold it
  // with the terminator; 5 were refused above.
  EXPECT_EQ(1, group.PrintXmlItemEndTag(buffer, 6, 0));
  EXPECT_EQ("</g>\n", std::string(buffer));
}

TEST_F(CFeValuesTest, ChildrenAreReachedInsertedAndCopiedWhole) {
  XmlItem group;
  group.SetItem(&cfe_, "G", "g", GROUP, 1, 1, 2);
  group[0]->SetItem(&cfe_, "E0", "e0", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 3, 0, nullptr);
  group[1]->SetItem(&cfe_, "E1", "e1", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 3, 0, nullptr);
  // An index outside the children gives the first child, not null, so a loop must stop at
  // GetXmlItemQtd. Only a node without children gives null.
  EXPECT_EQ(group[0], group[2]);
  EXPECT_EQ(group[0], group[-1]);
  EXPECT_EQ(nullptr, (*group[0])[0]);

  XmlItem extra;
  extra.SetItem(&cfe_, "E2", "e2", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 3, 0, nullptr);
  EXPECT_EQ(0, group.InsertBefore(extra, 3));
  EXPECT_EQ(0, group.InsertBefore(extra, -1));
  EXPECT_EQ(1, group.InsertAtEnd(extra));
  EXPECT_EQ(1, group.InsertAtBeginning(extra));
  ASSERT_EQ(4, group.GetXmlItemQtd());
  const char* names[] = {"e2", "e0", "e1", "e2"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(names[i], group[i]->GetFieldName());

  // Copied before the original is erased: the names and the printed text checked afterwards show
  // that the copy does not depend on the original's children.
  XmlItem copy(group);
  group.Erase();
  EXPECT_EQ(0, group.GetXmlItemQtd());
  ASSERT_EQ(4, copy.GetXmlItemQtd());
  EXPECT_STREQ("e1", copy[2]->GetFieldName());
  char buffer[128] = {};
  copy.PrintXmlItem(buffer, sizeof(buffer), 0);
  EXPECT_EQ("<g>\n<e2></e2>\n<e0></e0>\n<e1></e1>\n<e2></e2>\n</g>\n", std::string(buffer));
}

TEST_F(CFeValuesTest, ALaterInitKeepsTheTreesAndResetsTheDocument) {
  const XmlItem* info = cfe_.GetCFeNormalTree()[0];
  EXPECT_STREQ("CFeECF", cfe_.GetCFeNormalTree().GetFieldName());
  EXPECT_STREQ("CF-e-ECFCanc", cfe_.GetCFeCancelTree().GetFieldName());
  EXPECT_EQ(15, info->GetXmlItemQtd());
  OpenFor("", "");
  std::vector<char> buffer(kCFeBufferSize);
  int more = 0;
  ASSERT_EQ(1, cfe_.PrintCFeNormal(&fdc_, buffer.data(), kCFeBufferSize, &more));
  EXPECT_EQ(4, cfe_.GetXMLState());
  cfe_.SetItemNumber(3);
  cfe_.SetRegPagNumber(2);

  cfe_.Init(7);
  // Compares the node's address, not its name, so a tree rebuilt with equal contents elsewhere
  // would fail. Pointers taken from the tree stay usable across Init.
  EXPECT_EQ(info, cfe_.GetCFeNormalTree()[0]);
  EXPECT_EQ(0, cfe_.GetXMLState());
  EXPECT_EQ(0, cfe_.GetItemNumber());
  // Init returns the item number and the document state to zero but leaves the payment number
  // alone.
  EXPECT_EQ(2, cfe_.GetRegPagNumber());
  EXPECT_EQ(7, cfe_.GetVersaoLayoutXML());
  cfe_.SetVersaoLayoutXML(2);
  EXPECT_EQ(2, cfe_.GetVersaoLayoutXML());
  // The layout version does not change the text.
  std::vector<char> again(kCFeBufferSize);
  ASSERT_EQ(1, cfe_.PrintCFeNormal(&fdc_, again.data(), kCFeBufferSize, &more));
  EXPECT_EQ(std::string(buffer.data()), std::string(again.data()));
}

TEST(CFeController, WritesNothingBeforeInit) {
  CFeController cfe;
  std::vector<char> buffer(kCFeBufferSize, 'x');
  int more = 0;
  // A model and a data controller are both in place, so the zero results come from the missing
  // Init of the CF-e controller and not from missing data.
  FiscalDataModel* model = new FiscalDataModel;
  FiscalDataController fdc;
  fdc.Init(model);
  EXPECT_EQ(0, cfe.PrintCFeNormal(&fdc, buffer.data(), kCFeBufferSize, &more));
  EXPECT_EQ(0, cfe.PrintCFeCancelamento(&fdc, buffer.data(), kCFeBufferSize));
  delete model;
}

TEST_F(CFeValuesTest, UpdateControllerStopsAtANodeAlreadyPointingThere) {
  CFeController other;
  XmlItem group;
  group.SetItem(&cfe_, "G", "g", GROUP, 1, 1, 1);
  XmlItem& inner = *group[0]->SetItem(&cfe_, "I", "i", GROUP, 1, 1, 1);
  inner[0]->SetItem(&cfe_, "E", "e", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 3, 0, &C::GetNewSig_Hash);
  // The new controller reaches the nested element through both groups, not only the direct
  // children.
  group.UpdateController(&other);
  EXPECT_EQ(&other, group.GetCFeController());
  EXPECT_EQ(&other, inner[0]->GetCFeController());

  // A node that already points to the controller keeps its children as
  // they are.
  inner[0]->SetItem(&cfe_, "E", "e", ELEMENT, XML_ALFANUMERIC, 1, 1, 1, 3, 0, &C::GetNewSig_Hash);
  // The group already points to the other controller, so the walk ends at the root and the element
  // reset just above keeps its old one. A node changed inside an updated tree must therefore be
  // given the right controller itself.
  group.UpdateController(&other);
  EXPECT_EQ(&cfe_, inner[0]->GetCFeController());
}
