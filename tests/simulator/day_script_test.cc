/*
 * Runs day scripts through a DayScript and a PosDriver whose transport is a ScriptedPrinter, so
 * each test fixes in advance what the printer answers and then checks the frames sent, the files
 * written, the report and the returned line number. The canned answers must stand in the order the
 * driver will ask for them, and their sequence numbers count the commands from 1. A run returns 0
 * when each line went as the script expects, else the 1-based number of the line that stopped it,
 * counting comments and blank lines. The control socket client and the refusal texts are also
 * tested directly, without a script.
 */
#include "simulator/day_script.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "commands/fiscal_commands_control.h"
#include "commands/frame_builder.h"
#include "fiscaldata/error_types.h"
#include "gtest/gtest.h"
#include "replay/temp_dir.h"
#include "simulator/scripted_printer.h"

namespace {

using velqara_test::kAck;
using velqara_test::Package;
using velqara_test::ScriptedPrinter;
using velqara_test::Syn;

// Reads in binary and appends by length, so zero bytes in a download survive. A file that cannot
// be opened gives "(missing)" rather than an empty string, which lets a test tell a file that was
// never written from one written empty.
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

// One script with each kind of line: a comment, a blank, a command, a command expected to fail, a
// download, the two polls and a control request. The run succeeds only if all of them are
// recognised and answered in turn.
TEST(DayScriptTest, RunsCommandsDownloadsPollsAndControlRequests) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // The two 103 packages show how a reply is split: the fourth argument is 0 while more packages
  // follow and 1 on the last, and the fifth is the package's number, from 0.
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
  // The callback stands in for the simulator's control socket. It gets the line without its "! ",
  // and an answer that begins with "ok" lets the run go on; the next test shows "error off" ending
  // it.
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
  // The size leaves out the literal's closing zero byte, which would otherwise be read as one more
  // character of the script.
  FILE* in = fmemopen(const_cast<char*>(script), sizeof(script) - 1, "r");
  std::string error;
  EXPECT_EQ(0, day.Run(in, &error)) << error;
  fclose(in);

  ASSERT_GE(printer.requests.size(), 5u);
  // The escapes are resolved before the frame is built: \x7C became a '|' inside the name and the
  // double backslash a single one.
  EXPECT_EQ(velqara_test::WireFrame(2, "1|COCA | 2L\\|", 1), printer.requests[0]);
  // The two commands before the download put four entries in the list, so its frame is the fifth,
  // with sequence number 3.
  EXPECT_EQ(velqara_test::WireFrame(103, "0|1|9|", 3), printer.requests[4]);
  // The literal is split because "\x00END" would take the E as another hexadecimal digit. The
  // length 6 is given since the zero byte would end a plain C string: 3 bytes from the first
  // package and 3 from the second, joined without a separator.
  EXPECT_EQ(std::string("MF\x00" "END", 6), ReadFile(dir.File("sample.mf")));
  EXPECT_EQ(std::vector<std::string>({"cut at 3"}), requests);
  unlink(dir.File("sample.mf").c_str());
}

// Each case puts its line second, between a comment and a status request, so the expected return
// is 2. The cases with an empty answer list fail on their form alone, while the others need the
// printer's refusal or the control answer to fail.
TEST(DayScriptTest, StopsAtTheFirstLineThatFails) {
  struct Case {
    const char* line;
    std::vector<std::string> answers;
    std::string error;
  } cases[] = {
      {"7", {kAck, Package(1, 7, 3, 9, 0, "")},
       "CAT 3 RET0 9: a pair the printer's error table does not know"},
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
    // No case gets as far as writing a file, so the output directory need not exist. The callback
    // refuses each control request, which only the "! power on" case reaches.
    velqara_sim::DayScript day(
        &driver, [](const std::string&) { return std::string("error off"); }, "/nonexistent",
        nullptr);
    std::string script = std::string("# first\n") + c.line + "\nstatus\n";
    // The script is built in a std::string because fmemopen takes a writable buffer; it must stay
    // alive and unchanged until the stream is closed.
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

  // An answer is ready for the sync, so an empty request list below means that nothing was sent,
  // not that the printer had nothing to say.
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
  // The first four lines are good and would run by themselves. The bad fifth one must hold them
  // all back, the control request included, and its number is what the run returns.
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
  // The first reading spans three packages, the last of them empty, and must be saved as one text.
  // The second reply carries no data at all, which is what marks a printed reading.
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
  // Listening starts before the peer thread does, so the client may connect before accept is
  // called: the kernel holds the connection in the queue meanwhile.
  ASSERT_EQ(0, listen(listener, 1));
  std::string received;
  std::thread peer([&] {
    int fd = accept(listener, nullptr, nullptr);
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') received.push_back(c);
    // The text after the newline checks that the client takes the first line alone as the answer
    // and drops the rest.
    const char answer[] = "ok 17\nignored";
    ssize_t sent = write(fd, answer, sizeof(answer) - 1);
    (void)sent;
    close(fd);
  });
  std::string error;
  EXPECT_EQ("ok 17", velqara_sim::ControlRequest(path, "checkpoints", &error));
  EXPECT_EQ("", error);
  // The thread writes `received`, so it must have ended before the string is read here.
  peer.join();
  EXPECT_EQ("checkpoints", received);

  // A peer that ends the connection, once it read the request, without a
  // whole line gave no answer: an error, never an empty answer taken for
  // one, nor a line cut short.
  for (const char* sent : {"", "ok 1"}) {
    SCOPED_TRACE(std::string("the peer sent \"") + sent + "\"");
    std::thread mute([&] {
      int fd = accept(listener, nullptr, nullptr);
      char c;
      // The request is read to its newline before the close; closing with unread bytes could reach
      // the client as a connection error instead of a plain end of stream.
      while (read(fd, &c, 1) == 1 && c != '\n') {
      }
      ssize_t n = write(fd, sent, strlen(sent));
      (void)n;
      close(fd);
    });
    EXPECT_EQ("", velqara_sim::ControlRequest(path, "kills", &error));
    EXPECT_EQ(path + ": the connection ended without an answer", error);
    mute.join();
  }
  close(listener);
  unlink(path.c_str());

  EXPECT_EQ("", velqara_sim::ControlRequest(path, "checkpoints", &error));
  EXPECT_NE("", error) << "nobody listens any more";
}

// What a run prints without its log: one line per request line (what was
// asked, what came back, the files written), then the summary.
TEST(DayScriptTest, ReportsOneLinePerRequestAndASummary) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ScriptedPrinter printer({
      Syn(0),                                                              // sync
      kAck, Package(1, 1, 0, 1, 0, "1|01032026100000 |000|SN|"),           // 1 |||
      kAck, Package(2, 2, 5, 14, 0, ""),                                   // -2 ...
      kAck, Package(3, 103, 0, 0, 0, "MF"), Package(3, 103, 0, 1, 1, "!"),  // download mf
      Package(3, 103, 0, 1, 1, ""),                                        // status
      kAck, Package(4, 20, 0, 1, 0, "LEITURA X\n"),                        // 20 1|
      kAck, Package(5, 2, 2, 1, 0, ""),                                    // 2 1|...
  });
  velqara_sim::PosDriver driver(&printer, nullptr);
  char* text = nullptr;
  size_t size = 0;
  FILE* report = open_memstream(&text, &size);
  ASSERT_NE(nullptr, report);
  velqara_sim::DayScript day(
      &driver, [](const std::string&) { return std::string("ok on"); }, dir.path(), nullptr,
      report);
  std::string error;
  EXPECT_EQ(9, day.RunLines({"# the day", "sync", "1 |||", "-2 7\xE7|X|T09|UN|1|0|100|2|A|",
                             "download mf 3|||", "status", "! power on", "20 1|",
                             "2 1|CAFE|T01|UN|1|0|100|2|A|"},
                            &error));
  // open_memstream sets the pointer and the size for good only once the stream is flushed or
  // closed, so the report is copied after this. The buffer then belongs to the test, which frees
  // it.
  fclose(report);
  const std::string printed(text, size);
  free(text);
  const std::string dir_path = dir.path();
  // The sizes come from the replies: "MF" and "!" make 3 bytes, and "LEITURA X" with its newline
  // makes 10. The table's text goes through Utf8 because the report is printed in UTF-8, while the
  // error strings keep the table's own bytes.
  EXPECT_EQ(
      "2: sync -> SYN 0 (the frame the printer holds)\n"
      "3: 1 ||| -> ok: 1|01032026100000 |000|SN|\n"
      "4: -2 7\\xE7|X|T09|UN|1|0|100|2|A| -> refused, as expected: CAT 5 RET0 14: " +
          velqara_sim::Utf8(ErrorTypeMessages::getError(ERR_CF_CONSUMIDOR_NO_CLICHE)) + "\n"
          "5: download mf 3||| -> ok, 2 packages: wrote " + dir_path + "/sample.mf (3 bytes)\n"
          "6: status -> seq=3 cmd=103 cat=0 ret=1,0,1,0 tbr=0: last package; package 1\n"
          "7: ! power on -> ok on\n"
          "8: 20 1| -> ok, 1 package: wrote " + dir_path + "/reading_x_8.txt (10 bytes)\n"
          "9: 2 1|CAFE|T01|UN|1|0|100|2|A| -> refused: CAT 2 RET0 1: a parameter of the wrong "
          "form or out of its bounds\n",
      printed);
  EXPECT_EQ("CAT 2 RET0 1: a parameter of the wrong form or out of its bounds", error);
  EXPECT_EQ("8 lines run, 2 refused, 1 document written, 1 download written", day.Summary());
  unlink(dir.File("sample.mf").c_str());
  unlink(dir.File("reading_x_8.txt").c_str());
}

// A command whose outcome a test sets, coded as the printer codes it.
class Outcome : public CmdUnknown {
 public:
  // Takes plain integers so that the loops below can step through the whole range of codes,
  // whether or not each value has a name.
  Outcome(int error, int detail) {
    m_eError = static_cast<EErrorType>(error);
    m_eErrorDetailed = static_cast<EErrorType>(detail);
  }
  // Lets the inherited DecodeCatRet turn the two errors into the category and the four return
  // bytes, so the test checks the report against the firmware's own coding and not a copy of it.
  std::string Package(uint8_t seq) {
    BYTE cat = 0, ret[4] = {};
    DecodeCatRet(&cat, ret, 0, 1);
    return velqara_test::Package(seq, CMD_VENDE_ITEM, cat, ret, "");
  }
};

// Every error the firmware can answer, with each detail it can carry,
// reaches the report with its category, its code and a text: the table's,
// or the tool's where the table has none.
TEST(DayScriptTest, EveryRefusalIsPrintedWithItsText) {
  struct Case {
    int error;
    int detail;  // the command's detailed error
    int shown;   // the detail the reply carries (0: none)
    int named;   // the code whose text it shows
  };
  std::vector<Case> cases;
  // With ERR_DETALHE_FABRICANTE itself as the detail, the reply must show none: details are
  // counted from that code, so its own distance is 0.
  for (int error = ERR_UNKNOWN; error <= ERR_SEM_CF_NA_FAIXA_DE_BUSCA; ++error) {
    if (error != ERR_NO_ERROR) cases.push_back({error, ERR_DETALHE_FABRICANTE, 0, 0});
  }
  // A detail travels as its distance from ERR_DETALHE_FABRICANTE, so the code 19 above it is shown
  // as 19. Each is tried under two main errors, since both can carry one.
  for (int detail = ERR_DETALHE_FABRICANTE + 1; detail <= ERR_SEM_CF_NA_FAIXA_DE_BUSCA; ++detail) {
    cases.push_back({ERR_RZ, detail, detail - ERR_DETALHE_FABRICANTE, detail});
    cases.push_back({ERR_DETALHE_FABRICANTE, detail, detail - ERR_DETALHE_FABRICANTE, detail});
  }
  // A storage error carried as the detail, past the storage details' base.
  for (int storage : {ERR_INT_GRAVACAO_MF, ERR_INT_GRAVACAO_MFD, ERR_INT_RECUPERACAO_MF,
                      ERR_INT_RECUPERACAO_MFD, ERR_HASH_NVRAM}) {
    cases.push_back({ERR_SEM_PAPEL, storage, static_cast<int>(kStorageDetailBase) + storage,
                     storage});
  }
  const std::string unknown = ErrorTypeMessages::getError(ERR_UNKNOWN);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + " detail " + std::to_string(c.detail));
    Outcome outcome(c.error, c.detail);
    // A new printer and driver for each case keep the sequence number at 1.
    ScriptedPrinter printer({kAck, outcome.Package(1)});
    velqara_sim::PosDriver driver(&printer, nullptr);
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    ASSERT_NE(nullptr, report);
    velqara_sim::DayScript day(&driver, nullptr, "/nonexistent", nullptr, report);
    std::string error;
    // The minus sign makes the refusal a success, so the run returns 0 for each error tried.
    EXPECT_EQ(0, day.RunLines({"-2 1|"}, &error)) << error;
    fclose(report);
    const std::string line(text, size);
    free(text);
    std::smatch match;
    // The main text is matched up to a semicolon, which is what separates it from the optional
    // detail. A text that held a semicolon or a line break would not match.
    ASSERT_TRUE(std::regex_match(line, match,
                                 std::regex("1: -2 1\\| -> refused, as expected: CAT ([0-9]+) "
                                            "RET0 ([0-9]+): ([^;]+)(; detail ([0-9]+): (.+))?\n")))
        << line;
    // The main text: the table's own, never its "unknown".
    const int cat = atoi(match[1].str().c_str());
    const int ret0 = atoi(match[2].str().c_str());
    // The codes left out here may carry the tool's own text in place of the table's, so they are
    // not compared with it.
    if (!(cat == 16 && ret0 == 255) && c.error != ERR_PAR_INVALIDO && c.error != ERR_UNKNOWN) {
      EXPECT_EQ(velqara_sim::Utf8(ErrorTypeMessages::getError(static_cast<EErrorType>(c.error))),
                match[3].str());
    }
    // This holds for the codes skipped above too: whatever text they show, it must not be the
    // table's one for an unknown error.
    EXPECT_NE(velqara_sim::Utf8(unknown), match[3].str());
    // The detail, when there is one, with the table's text of its code.
    EXPECT_EQ(c.shown != 0, match[4].matched);
    if (c.shown != 0) {
      EXPECT_EQ(std::to_string(c.shown), match[5].str());
      EXPECT_EQ(velqara_sim::Utf8(ErrorTypeMessages::getError(static_cast<EErrorType>(c.named))),
                match[6].str());
    }
  }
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
  // The detail is read from the last two bytes, low byte first: 71 + 1 * 256 = 327 and 69 + 1 *
  // 256 = 325. When both are zero, the text ends after the main error.
  for (const Case& c : cases) EXPECT_EQ(c.text, velqara_sim::RefusalText(12, c.ret));
}
