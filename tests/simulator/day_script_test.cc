#include "simulator/day_script.h"

#include <stdio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "commands/frame_builder.h"
#include "gtest/gtest.h"
#include "replay/temp_dir.h"
#include "simulator/scripted_printer.h"

namespace {

using velqara_test::kAck;
using velqara_test::Package;
using velqara_test::ScriptedPrinter;
using velqara_test::Syn;

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return "(missing)";
  char chunk[256];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.append(chunk, n);
  fclose(f);
  return bytes;
}

TEST(DayScriptTest, RunsCommandsDownloadsPollsAndControlRequests) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ScriptedPrinter printer({
      kAck, Package(1, 2, 0, 1, 0, "item|"),                        // 2 ...
      kAck, Package(2, 7, 3, 9, 0, ""),                             // -7
      kAck, Package(3, 103, 0, 0, 0, std::string("MF\x00", 3)),     // download mf
      Package(3, 103, 0, 1, 1, "END"),
      Package(3, 0, 0, 0x0D, 0, ""),                                // status
      Syn(3),                                                       // sync
  });
  velqara_sim::PosDriver driver(&printer, nullptr);
  std::vector<std::string> requests;
  velqara_sim::DayScript day(
      &driver,
      [&requests](const std::string& line) {
        requests.push_back(line);
        return std::string("ok 3");
      },
      dir.path(), nullptr);
  const char script[] =
      "# the morning\n"
      "\n"
      "2 1|COCA \\x7C 2L\\\\|\n"
      "  -7  \n"
      "download mf 0|1|9|\n"
      "status\n"
      "sync\n"
      "! cut at 3\n";
  FILE* in = fmemopen(const_cast<char*>(script), sizeof(script) - 1, "r");
  std::string error;
  EXPECT_EQ(0, day.Run(in, &error)) << error;
  fclose(in);

  ASSERT_GE(printer.requests.size(), 5u);
  EXPECT_EQ(velqara_test::WireFrame(2, "1|COCA | 2L\\|", 1), printer.requests[0]);
  EXPECT_EQ(velqara_test::WireFrame(103, "0|1|9|", 3), printer.requests[4]);
  EXPECT_EQ(std::string("MF\x00" "END", 6), ReadFile(dir.File("sample.mf")));
  EXPECT_EQ(std::vector<std::string>({"cut at 3"}), requests);
  unlink(dir.File("sample.mf").c_str());
}

TEST(DayScriptTest, StopsAtTheFirstLineThatFails) {
  struct Case {
    const char* line;
    std::vector<std::string> answers;
    std::string error;
  } cases[] = {
      {"7", {kAck, Package(1, 7, 3, 9, 0, "")}, "CAT 3 RET0 9"},  // no text of its own
      {"21 ||0|", {kAck, Package(1, 21, 8, 1, 19, "")},
       "CAT 8 RET0 1: Redu\xE7\xE3o Z pendente ou j\xE1 realizada na data; detail 19: "
       "Aguardando RZ"},
      {"11", std::vector<std::string>(3, std::string("\x15\x01\x02\x00\x00\x00", 6)),
       "the frame was refused"},
      {"sale 1", {}, "not a request: \"sale\""},
      {"0", {}, "not a request: \"0\""},
      {"2 \\x4", {}, "broken escape in the parameters"},
      {"download sb", {}, "unknown download \"sb\""},
      {"download tdm 1|", {kAck, Package(1, 105, 2, 2, 0, "")},
       "download tdm: CAT 2 RET0 2: Falta de Parametros"},
      {"sync 3", {}, "sync takes no parameters"},
      {"40 1|", {}, "not a command of the printer: 40 (a line that expects the error, -40, sends it)"},
      {"!", {}, "an empty control request"},
      {"! power on", {}, "control: error off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptedPrinter printer(c.answers);
    velqara_sim::Limits limits;
    limits.sync_attempts = 1;
    velqara_sim::PosDriver driver(&printer, nullptr, limits);
    velqara_sim::DayScript day(
        &driver, [](const std::string&) { return std::string("error off"); }, "/nonexistent",
        nullptr);
    std::string script = std::string("# first\n") + c.line + "\nstatus\n";
    FILE* in = fmemopen(&script[0], script.size(), "r");
    std::string error;
    EXPECT_EQ(2, day.Run(in, &error));
    EXPECT_EQ(c.error, error);
    fclose(in);
  }
}

// A typo anywhere is found before the first line is sent, with the number
// of every line of the wrong form.
TEST(DayScriptTest, ChecksTheWholeScriptBeforeSendingAnything) {
  const std::vector<std::string> lines = {"sync", "2 1|CAFE|", "# fine", "21 ||0|", "2l 1|",
                                          "download mfx 1|", "-40", "status now"};
  const std::vector<velqara_sim::ScriptProblem> problems = velqara_sim::CheckScript(lines);
  ASSERT_EQ(3u, problems.size());
  EXPECT_EQ(5, problems[0].line);
  EXPECT_EQ("not a request: \"2l\"", problems[0].error);
  EXPECT_EQ(6, problems[1].line);
  EXPECT_EQ(8, problems[2].line);

  ScriptedPrinter printer({Syn(0)});
  velqara_sim::PosDriver driver(&printer, nullptr);
  int control_requests = 0;
  velqara_sim::DayScript day(
      &driver,
      [&control_requests](const std::string&) {
        ++control_requests;
        return std::string("ok");
      },
      "/nonexistent", nullptr);
  std::string error;
  EXPECT_EQ(5, day.RunLines({"! power on", "sync", "2 1|CAFE|", "21 ||0|", "2l 1|"}, &error));
  EXPECT_EQ("not a request: \"2l\"", error);
  EXPECT_TRUE(printer.requests.empty());
  EXPECT_EQ(0, control_requests);
}

// A reading given as data lands beside the downloads, named after its line;
// a printed one (no data) leaves no file.
TEST(DayScriptTest, ReadingsGivenAsDataAreSavedAsFiles) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ScriptedPrinter printer({
      kAck, Package(1, 20, 0, 0, 0, "LEITURA X\n"), Package(1, 20, 0, 0, 1, "COO:1\n"),
      Package(1, 20, 0, 1, 2, ""),                                         // 20 1|
      kAck, Package(2, 20, 0, 1, 0, ""),                                   // 20 0|
      kAck, Package(3, 22, 0, 1, 0, "LEITURA MF\n"),                       // 22 1|...
  });
  velqara_sim::PosDriver driver(&printer, nullptr);
  velqara_sim::DayScript day(&driver, nullptr, dir.path(), nullptr);
  std::string error;
  EXPECT_EQ(0, day.RunLines({"# readings", "20 1|", "20 0|", "22 1|2|2|1|1|"}, &error)) << error;
  EXPECT_EQ("LEITURA X\nCOO:1\n", ReadFile(dir.File("reading_x_2.txt")));
  EXPECT_EQ("(missing)", ReadFile(dir.File("reading_x_3.txt")));
  EXPECT_EQ("LEITURA MF\n", ReadFile(dir.File("reading_mf_4.txt")));
  unlink(dir.File("reading_x_2.txt").c_str());
  unlink(dir.File("reading_mf_4.txt").c_str());
}

TEST(DayScriptTest, ControlRequestsTravelAsOneLineEach) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("control");
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
  ASSERT_EQ(0, bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)));
  ASSERT_EQ(0, listen(listener, 1));
  std::string received;
  std::thread peer([&] {
    int fd = accept(listener, nullptr, nullptr);
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') received.push_back(c);
    const char answer[] = "ok 17\nignored";
    ssize_t sent = write(fd, answer, sizeof(answer) - 1);
    (void)sent;
    close(fd);
  });
  std::string error;
  EXPECT_EQ("ok 17", velqara_sim::ControlRequest(path, "checkpoints", &error));
  EXPECT_EQ("", error);
  peer.join();
  EXPECT_EQ("checkpoints", received);
  close(listener);
  unlink(path.c_str());

  EXPECT_EQ("", velqara_sim::ControlRequest(path, "checkpoints", &error));
  EXPECT_NE("", error) << "nobody listens any more";
}

}  // namespace

// A refusal of a printer blocked by its memories: the code of a blocked
// printer and, as its detail, the storage error.
TEST(DayScriptTest, ARefusalNamesItsStorageErrorDetail) {
  struct Case {
    uint8_t ret[4];
    std::string text;
  } cases[] = {
      {{1, 0, 71, 1},
       "CAT 12 RET0 1: Impressora sem papel; detail 327: Erro na Recupera\xE7\xE3o de dados da "
       "MFD"},
      {{1, 0, 69, 1},
       "CAT 12 RET0 1: Impressora sem papel; detail 325: Erro de Grava\xE7\xE3o na MFD"},
      {{1, 0, 0, 0}, "CAT 12 RET0 1: Impressora sem papel"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, velqara_sim::RefusalText(12, c.ret));
}
