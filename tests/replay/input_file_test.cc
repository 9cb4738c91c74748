#include "replay/input_file.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "replay/temp_dir.h"

namespace {

class InputFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  std::string Write(const char* name, const std::string& bytes) {
    std::string path = dir_.File(name);
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(nullptr, f);
    if (f != nullptr) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    return path;
  }

  std::string Read(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    int c;
    while ((c = getc(f)) != EOF) bytes.push_back(static_cast<char>(c));
    fclose(f);
    return bytes;
  }

  TempDir dir_;
};

TEST_F(InputFileTest, FileTypeFromTheFirstFourBytes) {
  struct Case {
    std::string bytes;
    int type;
  };
  const Case cases[] = {
      {"MFEX03 image", FILE_TYPE_MF},
      {"<MF>image</MF>", FILE_TYPE_TDM},
      {"</MF><MFD>", FILE_TYPE_TDM_NO_MF},
      {"<MF", FILE_TYPE_MFD},  // short: the fourth byte reads as zero
      {"", FILE_TYPE_MFD},
      {std::string("\0\0\0\x10\x03", 5), FILE_TYPE_MFD},
      {"MFE", FILE_TYPE_MFD},
  };
  for (const Case& c : cases) {
    std::string path = Write("input", c.bytes);
    EXPECT_EQ(c.type, GetFileType(path.c_str())) << c.bytes;
  }
  EXPECT_EQ(FILE_TYPE_ERROR, GetFileType(dir_.File("missing").c_str()));
  EXPECT_EQ(FILE_TYPE_ERROR, GetFileType(nullptr));
}

// A file of `size` bytes of padding with `text` starting `from_end` bytes
// before its end.
std::string FileWith(size_t size, size_t from_end, const std::string& text) {
  std::string bytes(size, 'x');
  bytes.replace(size - from_end, text.size(), text);
  bytes.resize(size);
  return bytes;
}

TEST_F(InputFileTest, ModelIsSearchedInTheFootersWindow) {
  const std::string two = "<Modelo>VQ-7100 RX SZ II</Modelo>";
  const std::string one = "<Modelo>VQ-7100 RX SZ</Modelo>";
  struct Case {
    size_t size;
    size_t from_end;
    std::string text;
    MODELO_ECF model;
  };
  const Case cases[] = {
      {1216, 1215, two, VQ7100RXSZ_II},  // long files: the last 1,215 bytes
      {1216, 1216, two, DESCONHECIDO},
      {1215, 1000, two, VQ7100RXSZ_II},  // shorter: the last 1,000
      {1215, 1001, two, DESCONHECIDO},
      {1000, 1000, two, DESCONHECIDO},   // not longer than the window
      {1001, 1000, one, VQ7100RXSZ},
      {5000, 40, one, VQ7100RXSZ},
      {5000, 40, "<Modelo>VQ-7100 RX</Modelo>", DESCONHECIDO},
      {5000, 21, "<Modelo>VQ-7100 RX SZ", VQ7100RXSZ},  // ends in the value
      {5000, 10, "<Modelo>VQ", DESCONHECIDO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.from_end) +
                 " " + c.text);
    std::string path = Write("model", FileWith(c.size, c.from_end, c.text));
    g_ModeloImpressora = -1;
    EXPECT_EQ(c.model, DetectModelFromFile(path.c_str()));
    EXPECT_EQ(static_cast<int>(c.model), g_ModeloImpressora);
  }
  g_ModeloImpressora = 7;
  EXPECT_EQ(DESCONHECIDO, DetectModelFromFile(nullptr));
  EXPECT_EQ(7, g_ModeloImpressora);  // no name: left alone
  EXPECT_EQ(DESCONHECIDO, DetectModelFromFile(dir_.File("missing").c_str()));
  EXPECT_EQ(0, g_ModeloImpressora);
}

const std::string kClosing("\0\0\0\x02\x01\x0A", 6);

TEST_F(InputFileTest, TdmSplitCopiesEachSectionAndOnlyExpectedTagsSwitch) {
  // Section bytes that spell tags, or start like them, are data.
  const std::string image = "MFEX03<X>a<MFD>b</MFD>c<MF>d<Informacao>";
  const std::string journal = std::string("\0\0\0\x10\x02", 5) +
                              "<MF></MF><MFD><Infor<</MF" + "\xFF<";
  const std::string tdm = "<MF>" + image + "</MF><MFD>" + journal +
                          "</MFD><CFe>...</CFe><InfoArquivo>f</InfoArquivo>";
  std::string in = Write("in.tdm", tdm);
  std::string mf = dir_.File("mf.out"), mfd = dir_.File("mfd.out");
  ASSERT_EQ(1, ProcessTDMFile(in.c_str(), mf.c_str(), mfd.c_str()));
  EXPECT_EQ(image + "\n", Read(mf));
  EXPECT_EQ(journal + kClosing, Read(mfd));
  struct stat st;
  ASSERT_EQ(0, stat(mfd.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  // An empty fiscal-memory part leaves only the '\n'.
  in = Write("in.tdm", "</MF><MFD>" + journal + "</MFD>");
  ASSERT_EQ(1, ProcessTDMFile(in.c_str(), mf.c_str(), mfd.c_str()));
  EXPECT_EQ("\n", Read(mf));
  EXPECT_EQ(journal + kClosing, Read(mfd));
}

TEST_F(InputFileTest, TdmSplitFailures) {
  std::string mf = dir_.File("mf.out"), mfd = dir_.File("mfd.out");
  const std::string cases[] = {
      "<MF>image</MF><MFD>journal cut short",      // no "</MFD>"
      "<MF>image</MF><MFD>journal</MFD",           // cut inside the tag
      "<MF>image cut inside the image",
      "<InfoArquivo>a footer first</InfoArquivo>",  // footer before any part
      "",
  };
  for (const std::string& bytes : cases) {
    std::string in = Write("in.tdm", bytes);
    EXPECT_EQ(0, ProcessTDMFile(in.c_str(), mf.c_str(), mfd.c_str())) << bytes;
  }
  std::string in = Write("in.tdm", "<MF>i</MF><MFD>j</MFD>");
  EXPECT_EQ(0, ProcessTDMFile(dir_.File("missing").c_str(), mf.c_str(),
                              mfd.c_str()));
  EXPECT_EQ(0, ProcessTDMFile(in.c_str(), dir_.File("no/dir").c_str(),
                              mfd.c_str()));
  // An output name that is a link is refused; its target stays untouched.
  std::string target = Write("target", "keep me");
  std::string link = dir_.File("link");
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  EXPECT_EQ(0, ProcessTDMFile(in.c_str(), mf.c_str(), link.c_str()));
  EXPECT_EQ("keep me", Read(target));
}

// A file with a long body and an information footer at its end.
std::string Footer(const std::string& elements) {
  return std::string(1500, 'b') + "<InfoArquivo>" + elements +
         "<Assinatura>00</Assinatura></InfoArquivo>";
}

TEST_F(InputFileTest, FooterKeysAndValues) {
  std::string path = Write("footer", Footer("<Fab>AB12/34</Fab><Tipo>a<b</Tipo>"
                                            "<Long>0123456789ABCDEF</Long>"));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  char value[20];
  memset(value, '#', sizeof value);
  EXPECT_STREQ("AB12", FindXmlKey("Fab", value, sizeof value, f));
  EXPECT_EQ('3', value[5]);  // the '/' became a zero byte
  EXPECT_STREQ("a<b", FindXmlKey("Tipo", value, sizeof value, f));
  char small[8];
  EXPECT_STREQ("0123456", FindXmlKey("Long", small, sizeof small, f));
  strcpy(value, "unchanged");
  EXPECT_STREQ("unchanged", FindXmlKey("Absent", value, sizeof value, f));
  EXPECT_STREQ("", FindXmlKey(std::string(101, 'k').c_str(), value,
                              sizeof value, f));
  EXPECT_STREQ("", FindXmlKey("Fab", value, sizeof value, nullptr));
  fclose(f);

  std::string short_file = Write("short", std::string(900, 'b') + "<Fab>X</Fab>");
  f = fopen(short_file.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  EXPECT_STREQ("", FindXmlKey("Fab", value, sizeof value, f));
  EXPECT_STREQ("unchanged", value);
  fclose(f);
}

TEST_F(InputFileTest, FooterGlobalsKeepWhatANewFileLacks) {
  std::string first = Write("first", Footer("<Modelo>VQ-7100 RX SZ</Modelo>"
                                            "<Fab>VQ0001</Fab><Tipo>VELQ</Tipo>"
                                            "<VersaoSB>01.02.03</VersaoSB>"));
  ASSERT_EQ(1, LoadXMLDadosECF(first.c_str()));
  EXPECT_STREQ("VQ-7100 RX SZ", g_Modelo);
  EXPECT_STREQ("VQ0001", g_Serial);
  EXPECT_STREQ("VELQ", g_Marca);
  EXPECT_STREQ("01.02.03", g_VersaoSB);
  EXPECT_STREQ("ECF-IF", g_Tipo);
  std::string second = Write("second", Footer("<Fab>VQ0002</Fab>"));
  ASSERT_EQ(1, LoadXMLDadosECF(second.c_str()));
  EXPECT_STREQ("VQ0002", g_Serial);
  EXPECT_STREQ("01.02.03", g_VersaoSB);
  EXPECT_EQ(0, LoadXMLDadosECF(dir_.File("missing").c_str()));
  EXPECT_EQ(0, LoadXMLDadosECF(nullptr));
}

}  // namespace
