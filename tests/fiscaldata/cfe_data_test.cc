/*
 * Checks how two holders of CFe text treat lengths. CFeData takes a key or number when the size
 * passed is exactly that of its field, terminator counted, and otherwise refuses it and keeps what
 * it had. ItemComplementoCfe takes text of any length, cuts it to the width of the field chosen by
 * an EParItemCFe value and ends it with a zero. The table of widths drives the main test of the
 * second class; the description, which follows its own rule, is tested apart.
 */
#include "fiscaldata/cfe_data.h"

#include <string.h>

#include <string>

#include "fiscaldata/item_complemento_cfe.h"
#include "gtest/gtest.h"

namespace {

// No Init call is made, so these values come from the constructor. Sizes count the terminator:
// "1.00" takes 5 and "60" takes 3.
TEST(CFeDataTest, InitValues) {
  CFeData data;
  EXPECT_STREQ("1.00", data.GetVersaoLeiauteCFeNormal());
  EXPECT_STREQ("1.00", data.GetVersaoLeiauteCFeCancelamento());
  EXPECT_STREQ("60", data.GetCodigoModeloDocFiscal());
  EXPECT_STREQ("", data.GetChaveDeBuscaCFe());
  EXPECT_STREQ("", data.GetRandomNumberCFe());
  EXPECT_EQ(45, data.GetChaveDeBuscaSize());
  EXPECT_EQ(4, data.GetRandomNumberCFeSize());
  EXPECT_EQ(5, data.GetVersaoLeiauteCFeNormalSize());
  EXPECT_EQ(5, data.GetVersaoLeiauteCFeCancelamentoSize());
  EXPECT_EQ(3, data.GetCodigoModeloDocFiscalSize());
}

TEST(CFeDataTest, KeyAndNumberTakeOnlyTheirExactSizes) {
  const char key[45] = "35000000000000000000001234560102202456700000";
  CFeData data;
  EXPECT_EQ(0, data.SetChaveDeBuscaCFe(key, 44));
  EXPECT_EQ(0, data.SetChaveDeBuscaCFe(key, 46));
  EXPECT_EQ(0, data.SetChaveDeBuscaCFe(nullptr, 45));
  EXPECT_STREQ("", data.GetChaveDeBuscaCFe());
  EXPECT_EQ(1, data.SetChaveDeBuscaCFe(key, 45));
  EXPECT_STREQ(key, data.GetChaveDeBuscaCFe());

  // Size 3 leaves out the terminator of "567" and size 5 is one too many; 4 fits.
  EXPECT_EQ(0, data.SetRandomNumberCFe("567", 3));
  EXPECT_EQ(0, data.SetRandomNumberCFe("5678", 5));
  EXPECT_STREQ("", data.GetRandomNumberCFe());
  EXPECT_EQ(1, data.SetRandomNumberCFe("567", 4));
  EXPECT_STREQ("567", data.GetRandomNumberCFe());

  data.Init();
  EXPECT_STREQ("", data.GetChaveDeBuscaCFe());
  EXPECT_STREQ("", data.GetRandomNumberCFe());
}

// Here the width is the number of characters kept, without the terminator, unlike the sizes
// CFeData reports.
struct FieldWidth {
  EParItemCFe par;
  int width;
};

const FieldWidth kWidths[] = {
    {CODEAN13, 14},    {NCM, 8},           {CFOP, 4},
    {INFADPROD, 500},  {ORIG, 1},          {CST_ICMS, 2},
    {CSOSN, 3},        {CMUNFG, 7},        {CLISTSERV, 5},
    {CSERVTRIBMUN, 20}, {CNATOP, 2},       {INDINCFISC, 1},
    {CSTPIS, 2},       {VBCUNPIS, 15},     {PPIS, 4},
    {VALIQPRODPIS, 15}, {VBCUNPISST, 15},  {PPISST, 4},
    {VALIQPRODPISST, 15}, {CSTCOFINS, 2},  {VBCUNCOFINS, 15},
    {PCOFINS, 4},      {VALIQPRODCOFINS, 15}, {VBCUNCOFINSST, 15},
    {PCOFINSST, 4},    {VALIQPRODCOFINSST, 15},
};

TEST(ItemComplementoCfeTest, EveryFieldKeepsItsWidthAndIsTerminated) {
  // Longer than the widest field in the table, INFADPROD with 500, so each field has to cut it.
  // The setter still returns 1 when it cuts.
  const std::string longText(600, '7');
  ItemComplementoCfe compl_;
  for (const FieldWidth& f : kWidths) {
    EXPECT_EQ(f.width, compl_.GetParItemCFeSize(f.par)) << f.par;
    // Fields earlier in the table are already full at this point, so an empty text here also shows
    // that none of them ran over into this one.
    EXPECT_STREQ("", compl_.GetParItemCFe(f.par)) << f.par;
    EXPECT_EQ(1, compl_.SetParItemCFe(f.par, longText.c_str())) << f.par;
    EXPECT_EQ(std::string(static_cast<size_t>(f.width), '7'),
              compl_.GetParItemCFe(f.par))
        << f.par;
  }
  // Fields do not spill into each other: a short text pads with zeros.
  EXPECT_EQ(1, compl_.SetParItemCFe(NCM, "1"));
  // Nine bytes are the 8 of NCM and its terminator: the old sevens must be gone, not just hidden
  // behind the first zero.
  EXPECT_EQ(0, memcmp(compl_.GetParItemCFe(NCM), "1\0\0\0\0\0\0\0\0", 9));
  EXPECT_STREQ("7777", compl_.GetParItemCFe(CFOP));
}

TEST(ItemComplementoCfeTest, DescriptionKeeps119Characters) {
  ItemComplementoCfe compl_;
  EXPECT_EQ(120, compl_.GetParItemCFeSize(DESCRICAO));
  // A new description is 120 spaces with no terminator, so it is compared by length; a string
  // comparison would read past the field. Once set, it holds 119 characters and a zero.
  EXPECT_EQ(0, memcmp(compl_.GetParItemCFe(DESCRICAO),
                      std::string(120, ' ').data(), 120));
  const std::string text(150, 'D');
  EXPECT_EQ(1, compl_.SetParItemCFe(DESCRICAO, text.c_str()));
  EXPECT_EQ(std::string(119, 'D'), compl_.GetParItemCFe(DESCRICAO));
}

// A parameter with no storage here gives 0 from the setter, null from the getter and size 0, so
// callers must test the pointer before reading. A null text is refused even for a field that is
// held.
TEST(ItemComplementoCfeTest, ParametersNotHeldPerItem) {
  ItemComplementoCfe compl_;
  const EParItemCFe notHeld[] = {CRT, CREGTRIBISSQN, CINDRATISSQN,
                                 static_cast<EParItemCFe>(30),
                                 static_cast<EParItemCFe>(-1)};
  for (EParItemCFe par : notHeld) {
    EXPECT_EQ(0, compl_.SetParItemCFe(par, "1")) << par;
    EXPECT_EQ(nullptr, compl_.GetParItemCFe(par)) << par;
    EXPECT_EQ(0, compl_.GetParItemCFeSize(par)) << par;
  }
  EXPECT_EQ(0, compl_.SetParItemCFe(NCM, nullptr));
}

}  // namespace
