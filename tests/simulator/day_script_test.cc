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
      {"7", {kAck, Package(1, 7, 3, 9, 0, "")}, "CAT 3 RET0 9"},
      {"11", std::vector<std::string>(3, std::string("\x15\x01\x02\x00\x00\x00", 6)),
       "the frame was refused"},
      {"sale 1", {}, "not a request: \"sale\""},
      {"0", {}, "not a request: \"0\""},
      {"2 \\x4", {}, "broken escape in the parameters"},
      {"download sb", {}, "unknown download \"sb\""},
      {"download tdm 1|", {kAck, Package(1, 105, 2, 1, 0, "")}, "download tdm: CAT 2 RET0 1"},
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
