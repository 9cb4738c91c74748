/*
 * Checks when the log writes, where, and what it refuses to write to. The fixture gives each test
 * its own temporary log directory and a fixed local clock, so file names and time stamps are known
 * in advance. Tests switch the log on through VELQARA_LOG, write lines, move the clock where
 * needed and compare the whole file. TearDown undoes the clock, directory and variable, which are
 * shared by the process.
 */
#include "foundation/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "foundation/text_utils.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/velqara_log_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    velqara::ChangeEnv(&velqara::Env::log_directory, dir_.c_str());
    velqara::FixLocalClock(5, 3, 2016, 10, 20, 30);
    // A value inherited from the shell would otherwise switch the log on in the test that expects
    // silence.
    unsetenv("VELQARA_LOG");
  }

  void TearDown() override {
    unsetenv("VELQARA_LOG");
    velqara::ReleaseClock();
    velqara::ChangeEnv(&velqara::Env::log_directory, nullptr);
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, system(command.c_str()));
  }

  std::string Path(const char* date) const {
    return dir_ + "/Velqara_" + date + ".log";
  }

  static bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
  }

  static std::string Read(const std::string& path) {
    // A missing file reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::string dir_;
};

TEST_F(LogTest, WritesNothingWithoutTheVariable) {
  Velqara_GravaLog("nada");
  EXPECT_FALSE(Exists(Path("05032016")));
}

TEST_F(LogTest, EmptyVariableSwitchesTheLogOn) {
  setenv("VELQARA_LOG", "", 1);
  Velqara_GravaLog("primeira");
  velqara::FixLocalClock(5, 3, 2016, 10, 20, 31);
  Velqara_GravaLog("linha 1\nlinha 2");
  EXPECT_EQ(
      "05/03/2016 10:20:30 - primeira\n"
      "05/03/2016 10:20:31 - linha 1\nlinha 2\n",
      Read(Path("05032016")));
  struct stat st;
  ASSERT_EQ(0, stat(Path("05032016").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(LogTest, SwitchesOffWhenTheVariableGoes) {
  setenv("VELQARA_LOG", "1", 1);
  Velqara_GravaLog("ligado");
  unsetenv("VELQARA_LOG");
  Velqara_GravaLog("desligado");
  EXPECT_EQ("05/03/2016 10:20:30 - ligado\n", Read(Path("05032016")));
}

TEST_F(LogTest, ANewDateStartsANewFile) {
  setenv("VELQARA_LOG", "1", 1);
  velqara::FixLocalClock(5, 3, 2016, 23, 59, 59);
  Velqara_GravaLog("antes");
  velqara::FixLocalClock(6, 3, 2016, 0, 0, 1);
  Velqara_GravaLog("depois");
  EXPECT_EQ("05/03/2016 23:59:59 - antes\n", Read(Path("05032016")));
  EXPECT_EQ("06/03/2016 00:00:01 - depois\n", Read(Path("06032016")));
  // Deletes the file of the current date only; the previous day's log must remain.
  Velqara_DeleteLog();
  EXPECT_FALSE(Exists(Path("06032016")));
  EXPECT_TRUE(Exists(Path("05032016")));
}

TEST_F(LogTest, DoesNotFollowAPlantedSymlink) {
  std::string target = dir_ + "/target";
  {
    std::ofstream out(target);
    out << "intocado\n";
  }
  ASSERT_EQ(0, symlink(target.c_str(), Path("05032016").c_str()));
  std::string dangling = dir_ + "/created_through_link";
  // A link to a missing target is a separate case: opening it with creation would make the target.
  ASSERT_EQ(0, symlink(dangling.c_str(), Path("06032016").c_str()));
  setenv("VELQARA_LOG", "1", 1);
  Velqara_GravaLog("segredo");
  velqara::FixLocalClock(6, 3, 2016, 0, 0, 1);
  Velqara_GravaLog("segredo");
  EXPECT_EQ("intocado\n", Read(target));
  EXPECT_FALSE(Exists(dangling));
}

TEST_F(LogTest, SkipsAPathThatIsNotARegularFile) {
  ASSERT_EQ(0, mkfifo(Path("05032016").c_str(), 0600));
  setenv("VELQARA_LOG", "1", 1);
  Velqara_GravaLog("fila");  // must neither block nor write
  // With a reader present, opening the pipe for writing would succeed, so only a check of the file
  // type keeps the text out.
  int reader = open(Path("05032016").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Velqara_GravaLog("fila com leitor");
  char buf[64];
  EXPECT_LE(read(reader, buf, sizeof(buf)), 0);
  close(reader);
}

TEST_F(LogTest, FailedRemovalOfATempFileIsLogged) {
  setenv("VELQARA_LOG", "1", 1);
  std::string missing = dir_ + "/ausente.tmp";
  // The failed removal still returns 0; the log line is the only sign of it.
  EXPECT_EQ(0, RemoveTempFile(missing.c_str()));
  EXPECT_EQ("05/03/2016 10:20:30 - Erro ao excluir o arquivo: '" + missing +
                "', erro nr.: '-1'\n",
            Read(Path("05032016")));
}

}  // namespace
