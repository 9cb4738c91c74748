// The CF-e XML documents of a receipt, compared byte for byte with the text
// the printer signs, and checked by an XML parser when one is installed.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "reports/cfe_receipt_fixture.h"
#include "reports/report_fixtures.h"

namespace {

using velqara_test::ReadFile;
using velqara_test::WriteFile;

// An absolute path, so $PATH plays no part in the lookup; HaveXmlLint() tests this same path
// before a test hands it to the shell.
const char kXmlLint[] = "/usr/bin/xmllint";

// The sale document of the sample receipt.
const char kSaleDocument[] =
    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n"
    "<CFeECF>\n"
    "<infCFeECF Vers\xE3" "o=\"1.00\""
    " Id=\"CF-e-ECF21160123456789012345670000000010403202400109\""
    " indCFCanc=\"N\" Marca=\"VELQ\" Modelo=\"VQ7100RXSZ II\" Tipo=\"ECF-IF\""
    " versaoSB=\"010002\">\n"
    "<Ide>\n"
    "<Xuf>SP</Xuf>\n"
    "<cNF>001</cNF>\n"
    "<Mod>60</Mod>\n"
    "<Nserie>VQ012345678901234567</Nserie>\n"
    "<nCF-e-ECF>1</nCF-e-ECF>\n"
    "<dRef>2024-03-04</dRef>\n"
    "<nCRZ>0</nCRZ>\n"
    "<dEmi>2024-03-04</dEmi>\n"
    "<hEmi>10:00:00</hEmi>\n"
    "<cDV>09</cDV>\n"
    "<IdPAF>PAF&lt;1&gt;</IdPAF>\n"
    "<hVerao>N</hVerao>\n"
    "</Ide>\n"
    "<Emit>\n"
    "<CNPJ>11222333000181</CNPJ>\n"
    "<xNome>MERCADO SOL &amp; LUA</xNome>\n"
    "<xFant>SOL</xFant>\n"
    "<xEndereco>RUA DAS FLORES, 10</xEndereco>\n"
    "<IE>111222333444</IE>\n"
    "<IM>98765</IM>\n"
    "<CRT></CRT>\n"
    "<cRegTribISSQN></cRegTribISSQN>\n"
    "<indRatISSQN>S</indRatISSQN>\n"
    "</Emit>\n"
    "<Dest>\n"
    "<CPF>12345678909</CPF>\n"
    "<xNome>JOSE</xNome>\n"
    "<xEndereco>AV. BRASIL, 500</xEndereco>\n"
    "</Dest>\n"
    "<Det nItem=\"1\">\n"
    "<Prod>\n"
    "<cProd>789</cProd>\n"
    "<cEAN>7891234567895</cEAN>\n"
    "<xProd>CAFE &amp; LEITE</xProd>\n"
    "<NCM>22021000</NCM>\n"
    "<CFOP>5102</CFOP>\n"
    "<uCom>UN</uCom>\n"
    "<qCom>1,0000</qCom>\n"
    "<qCancCom>0,0000</qCancCom>\n"
    "<vUnCom>10,00</vUnCom>\n"
    "<vProd>10,00</vProd>\n"
    "<indRegra>A</indRegra>\n"
    "<vDesc>0,00</vDesc>\n"
    "<vAcres>0,00</vAcres>\n"
    "<vCancAcres>0,00</vCancAcres>\n"
    "</Prod>\n"
    "<imposto>\n"
    "<ICMS>\n"
    "<ICMS00>\n"
    "<Orig>0</Orig>\n"
    "<CST>00</CST>\n"
    "<pICMS>18,00</pICMS>\n"
    "</ICMS00>\n"
    "</ICMS>\n"
    "</imposto>\n"
    "<infAdProd>GELADO</infAdProd>\n"
    "</Det>\n"
    "<Det nItem=\"2\">\n"
    "<Prod>\n"
    "<cProd>789</cProd>\n"
    "<cEAN>7891234567895</cEAN>\n"
    "<xProd>CORTE</xProd>\n"
    "<NCM>22021000</NCM>\n"
    "<CFOP>5102</CFOP>\n"
    "<uCom>UN</uCom>\n"
    "<qCom>2,5000</qCom>\n"
    "<qCancCom>0,0000</qCancCom>\n"
    "<vUnCom>12,50</vUnCom>\n"
    "<vProd>31,25</vProd>\n"
    "<indRegra>A</indRegra>\n"
    "<vDesc>0,00</vDesc>\n"
    "<vAcres>0,00</vAcres>\n"
    "<vCancAcres>0,00</vCancAcres>\n"
    "</Prod>\n"
    "<imposto>\n"
    "<ISSQN>\n"
    "<vAliq>05,00</vAliq>\n"
    "<cMunFG>3550308</cMunFG>\n"
    "<cListServ></cListServ>\n"
    "<cServTribMum></cServTribMum>\n"
    "<cNatOp>01</cNatOp>\n"
    "<indIncFisc>1</indIncFisc>\n"
    "</ISSQN>\n"
    "</imposto>\n"
    "<infAdProd></infAdProd>\n"
    "</Det>\n"
    "<MP>\n"
    "<cMP>1</cMP>\n"
    "<xMP>Dinheiro</xMP>\n"
    "<vMP>10,00</vMP>\n"
    "</MP>\n"
    "<MP>\n"
    "<cMP>3</cMP>\n"
    "<xMP>Cart\xE3" "o de Cr\xE9" "dito</xMP>\n"
    "<vMP>31,25</vMP>\n"
    "</MP>\n"
    "<Total>\n"
    "<vDesc>0,00</vDesc>\n"
    "<vAcres>0,00</vAcres>\n"
    "<vCF-e-ECF>41,25</vCF-e-ECF>\n"
    "</Total>\n"
    "<infAdic>\n"
    "<infCpl>OBRIGADO &quot;VOLTE&quot; SEMPRE</infCpl>\n"
    "</infAdic>\n"
    "<AssinaturaDigital>\n"
    "<AlgoritmoDaAssinatura>RSA</AlgoritmoDaAssinatura>\n"
    "<Vers\xE3" "o>0001</Vers\xE3" "o>\n"
    "<ExtensaoChave>1024</ExtensaoChave>\n"
    "<Hash>MD5</Hash>\n"
    "<Assinatura></Assinatura>\n"
    "</AssinaturaDigital>\n"
    "</infCFeECF>\n"
    "</CFeECF>\n";

// The cancellation document of the sample receipt: its consumer group opens
// with "Dest" and closes with "Ide".
const char kCancellationDocument[] =
    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n"
    "<CF-e-ECFCanc>\n"
    "<infCF-e-ECF Vers\xE3" "o=\"1.00\""
    " Id=\"CF-e-ECF21160123456789012345670000000020403202400262\""
    " chCanc=\"21160123456789012345670000000010403202400109\">\n"
    "<dEmi>2024-03-04</dEmi>\n"
    "<hEmi>10:05:00</hEmi>\n"
    "<ide>\n"
    "<XUF>SP</XUF>\n"
    "<cNF>002</cNF>\n"
    "<Mod>60</Mod>\n"
    "<Nserie>VQ012345678901234567</Nserie>\n"
    "<nCF-e-ECF>1</nCF-e-ECF>\n"
    "<dRef>2024-03-04</dRef>\n"
    "<nCRZ>0</nCRZ>\n"
    "<dEmi>2024-03-04</dEmi>\n"
    "<hEmi>10:00:00</hEmi>\n"
    "<cDV>62</cDV>\n"
    "</ide>\n"
    "<Emit>\n"
    "<CNPJ>11222333000181</CNPJ>\n"
    "<xNome>MERCADO SOL &amp; LUA</xNome>\n"
    "<xFant>SOL</xFant>\n"
    "<xEndereco>RUA DAS FLORES, 10</xEndereco>\n"
    "<IE>111222333444</IE>\n"
    "<IM>98765</IM>\n"
    "</Emit>\n"
    "<Dest>\n"
    "<CPF>12345678909</CPF>\n"
    "</Ide>\n"
    "<Total>\n"
    "<vCF-e-ECF>41,25</vCF-e-ECF>\n"
    "</Total>\n"
    "<AssinaturaDigital>\n"
    "<AlgoritmoDaAssinatura>RSA</AlgoritmoDaAssinatura>\n"
    "<Vers\xE3" "o>0001</Vers\xE3" "o>\n"
    "<ExtensaoChave>1024</ExtensaoChave>\n"
    "<Hash>MD5</Hash>\n"
    "<Assinatura></Assinatura>\n"
    "</AssinaturaDigital>\n"
    "</infCF-e-ECF>\n"
    "</CF-e-ECFCanc>\n";

// Outcome of one xmllint run: 0 means the document parsed. The texts are kept so that a failing
// expectation can show the parser's own words.
struct LintResult {
  // The exit status, or -1 when the command did not end by a normal exit, for example killed by a
  // signal or never started by system().
  int status;
  // Standard output and standard error together, in the order xmllint wrote them to the file.
  std::string messages;
};

// xmllint --noout over the document; its exit status and what it printed.
LintResult Lint(const velqara_test::TempDir& dir, const std::string& document) {
  // Both files have fixed names in the caller's directory, so a second call with the same
  // directory overwrites the first call's document and messages.
  WriteFile(dir.File("doc.xml"), document);
  // The single quotes keep a path with spaces in one shell word; a path holding a single quote
  // would break the command. The 2>&1 must follow the redirection to the file: parser errors go to
  // standard error, and with the order turned round they would not reach lint.txt.
  const std::string command = std::string(kXmlLint) + " --noout '" + dir.File("doc.xml") +
                              "' > '" + dir.File("lint.txt") + "' 2>&1";
  // system() gives a wait status, not the exit code, so it has to go through the WIFEXITED and
  // WEXITSTATUS macros before it can be compared with 0.
  const int status = system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir.File("lint.txt"))};
}

// Asks for execute permission, not mere existence; callers skip the parser half of their test when
// it is missing.
bool HaveXmlLint() { return access(kXmlLint, X_OK) == 0; }

}  // namespace

// Byte comparison first, parser second: the expected text is the reference for what gets signed,
// so a changed space, line feed or accent byte fails even if the XML stays well formed.
TEST_F(CFeReceiptTest, SaleDocumentIsTheTextThePrinterSigns) {
  // Two items make the total: 1,0000 x 10,00 = 10,00 and 2,5000 x 12,50 = 31,25, together 41,25,
  // which the cash and card payments match.
  SampleReceipt();
  int pieces = 0;
  int result = 0;
  // With a null signature the Assinatura element stays empty. One piece means that a single
  // generator call, with one buffer, delivered the whole document.
  const std::string document = SaleDocument(nullptr, &pieces, &result);
  EXPECT_EQ(1, result);
  EXPECT_EQ(1, pieces);
  // In the expected literal, strings are split after escapes such as \xE9 because a hex escape
  // takes every hex digit that follows: the "d" of "dito" would otherwise become part of it.
  EXPECT_EQ(std::string(kSaleDocument), document);
  // The XML declaration is 45 characters plus its line feed. If no line feed were found, npos + 1
  // would wrap to 0 and the check would fail as well.
  EXPECT_EQ(46u, document.find('\n') + 1);

  // GTEST_SKIP leaves the test here, so the comparisons that need no parser stand above it and
  // still count on a machine without xmllint.
  if (!HaveXmlLint()) GTEST_SKIP() << "no xmllint to parse the document";
  velqara_test::TempDir dir;
  const LintResult lint = Lint(dir, document);
  EXPECT_EQ(0, lint.status) << lint.messages;
}

// Pins the cancellation text as it is, mismatched end tag included, and then has the parser
// confirm that this tag is what it rejects.
TEST_F(CFeReceiptTest, CancellationDocumentClosesTheConsumerWithTheIdentificationEndTag) {
  SampleReceipt();
  CmdCancelaCupom cancel;
  // Cancelling five minutes after the opening separates the two times in the document: 10:05:00 at
  // the top is the cancellation, 10:00:00 inside the ide group is still the sale.
  ASSERT_EQ(1, Run(cancel, At(10, 5)));
  const std::string document = CancellationDocument();
  // chCanc must repeat the key in the sale document's Id (ending 0109), while the cancellation's
  // own Id ends in 0262. A failed generator call gives an empty string, which fails here too.
  EXPECT_EQ(std::string(kCancellationDocument), document);
  // The sale document of a cancelled receipt says so (and carries the
  // cancellation's key).
  EXPECT_NE(std::string::npos, SaleDocument().find(" indCFCanc=\"S\" "));

  if (!HaveXmlLint()) GTEST_SKIP() << "no xmllint to parse the document";
  velqara_test::TempDir dir;
  const LintResult lint = Lint(dir, document);
  EXPECT_NE(0, lint.status);
  EXPECT_NE(std::string::npos,
            lint.messages.find(":28: parser error : Opening and ending tag mismatch: Dest line 26 "
                               "and Ide"))
      << lint.messages;
}

// The length of the consumer's document picks the element: 11 digits give CPF, 14 give CNPJ, and
// the 12-digit and empty cases give an empty CNPJ.
TEST_F(CFeReceiptTest, ConsumerDocumentPicksTheElement) {
  struct Case {
    const char* document;
    const char* dest;  // the text between "<Dest>\n" and "<xNome>"
  } cases[] = {
      {"12345678909", "<CPF>12345678909</CPF>\n"},
      {"11222333000181", "<CNPJ>11222333000181</CNPJ>\n"},
      {"123456789012", "<CNPJ></CNPJ>\n"},
      {"", "<CNPJ></CNPJ>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    // A fatal check inside OpenFor leaves that helper but not this loop, so the ASSERTs on the
    // positions below also guard the substr call.
    OpenFor(c.document, "ANA");
    const std::string document = SaleDocument();
    const size_t start = document.find("<Dest>\n");
    // The issuer's group has an xNome too, so the search includes the consumer's name to land in
    // the right group.
    const size_t end = document.find("<xNome>ANA</xNome>");
    ASSERT_NE(std::string::npos, start);
    ASSERT_NE(std::string::npos, end);
    // "<Dest>\n" is 7 characters long; skipping them leaves just the element between the start tag
    // and the name.
    EXPECT_EQ(c.dest, document.substr(start + 7, end - start - 7));
  }
}

TEST_F(CFeReceiptTest, ReceiptWithoutItemsOrPaymentsHasNoDetOrMP) {
  OpenFor("", "");
  const std::string document = SaleDocument();
  // Searched without the closing bracket because the real tag goes on with its nItem attribute;
  // "<Dest>" does not match it.
  EXPECT_EQ(std::string::npos, document.find("<Det"));
  EXPECT_EQ(std::string::npos, document.find("<MP>"));
  EXPECT_NE(std::string::npos, document.find("</Dest>\n<Total>\n"));
}

// With CRT "1" the CSOSN chooses the group and the CST is ignored (41 with 900 gives ICMSSN900);
// the other CRT values here, empty and "X" included, go by the CST. The rate is written in ICMS00
// and ICMSSN900 but not in ICMS40 or ICMSSN102.
TEST_F(CFeReceiptTest, ItemTaxGroupFollowsTheTaxRegime) {
  OwnModel own;
  struct Case {
    const char* crt;
    const char* cst;
    const char* csosn;
    int result;
    const char* group;  // the text from "<ICMS>" up to "</imposto>"
  } cases[] = {
      {"1", "00", "102", 1, "<ICMS>\n<ICMSSN102>\n<Orig>0</Orig>\n<CSOSN>102</CSOSN>\n"
                            "</ICMSSN102>\n</ICMS>\n"},
      {"1", "00", "500", 1, "<ICMS>\n<ICMSSN102>\n<Orig>0</Orig>\n<CSOSN>500</CSOSN>\n"
                            "</ICMSSN102>\n</ICMS>\n"},
      {"1", "41", "900", 1, "<ICMS>\n<ICMSSN900>\n<Orig>0</Orig>\n<CSOSN>900</CSOSN>\n"
                            "<pICMS>18,00</pICMS>\n</ICMSSN900>\n</ICMS>\n"},
      {"3", "41", "102", 1, "<ICMS>\n<ICMS40>\n<Orig>0</Orig>\n<CST>41</CST>\n</ICMS40>\n"
                            "</ICMS>\n"},
      {"", "60", "102", 1, "<ICMS>\n<ICMS40>\n<Orig>0</Orig>\n<CST>60</CST>\n</ICMS40>\n"
                           "</ICMS>\n"},
      {"2", "90", "102", 1, "<ICMS>\n<ICMS00>\n<Orig>0</Orig>\n<CST>90</CST>\n"
                            "<pICMS>18,00</pICMS>\n</ICMS00>\n</ICMS>\n"},
      {"X", "20", "102", 1, "<ICMS>\n<ICMS00>\n<Orig>0</Orig>\n<CST>20</CST>\n"
                            "<pICMS>18,00</pICMS>\n</ICMS00>\n</ICMS>\n"},
      // Situations the layout has no group for end the document at the
      // "ICMS" start tag.
      {"3", "10", "102", 0, "<ICMS>\n"},
      {"1", "00", "101", 0, "<ICMS>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.crt) + "/" + c.cst + "/" + c.csosn);
    // The same fiscal data serves the whole table, so each round sets its own CRT before opening
    // the next receipt.
    ASSERT_EQ(1, fdc_.Conf_SetParDefaultItemCFe(CRT, c.crt));
    OpenFor("", "");
    // The default arguments sell on T01, the source of the 18,00 in the expected groups.
    ASSERT_EQ(1, SellDetailed({"ITEM", c.cst, c.csosn, "", ""}));
    int result = -1;
    // SaleDocument returns the text gathered so far even when the generator answers 0, which lets
    // the failing rows inspect the partial document.
    const std::string document = SaleDocument(nullptr, nullptr, &result);
    EXPECT_EQ(c.result, result);
    const size_t start = document.find("<ICMS>");
    ASSERT_NE(std::string::npos, start);
    const size_t end = document.find("</imposto>");
    // A document cut short has no imposto end tag; the npos count then takes the rest of the text.
    EXPECT_EQ(c.group, document.substr(start, end == std::string::npos ? end : end - start));
    if (c.result == 0) {
      // "<ICMS>\n" is 7 characters, so nothing may follow the start tag, not even closing tags.
      EXPECT_EQ(document.size(), start + 7);
    }
  }
}
