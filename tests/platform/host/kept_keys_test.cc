// The software chip's keys kept in a directory, each case in a process of
// its own (the keys are process-wide).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/host/software_crypto_chip.h"
#include "replay/temp_dir.h"

namespace {

// Runs `body` in a child; what it wrote to its pipe, "" when it failed.
template <class Body>
std::string OutputOfChild(Body body) {
  int out[2];
  if (pipe(out) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    std::string text = body();
    _exit(write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  close(out[1]);
  std::string text;
  char chunk[512];
  ssize_t n;
  while ((n = read(out[0], chunk, sizeof(chunk))) > 0) text.append(chunk, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "";
}

std::string KeyTextKeptIn(const std::string& dir) {
  return OutputOfChild([&] {
    std::string error;
    if (!velqara::SoftwareCryptoChip::KeepKeysIn(dir, &error)) return "refused: " + error;
    return velqara::SoftwareCryptoChip::FilePublicKeyText();
  });
}

TEST(KeptKeysTest, ALaterProcessSignsWithTheSameKeys) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string keys = dir.File("keys");
  const std::string first = KeyTextKeptIn(keys);
  ASSERT_EQ(256u + 1 + 8, first.size()) << first;
  EXPECT_EQ('|', first[256]);
  EXPECT_EQ(first.npos, first.find_first_not_of("0123456789ABCDEF|"));
  EXPECT_EQ(first, KeyTextKeptIn(keys));
  struct stat st;
  ASSERT_EQ(0, stat((keys + "/file.pem").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  ASSERT_EQ(0, stat(keys.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);

  // A damaged key file is refused, never replaced.
  int fd = open((keys + "/file.pem").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(4, write(fd, "junk", 4));
  close(fd);
  EXPECT_EQ("refused: " + keys + "/file.pem: not a private key", KeyTextKeptIn(keys));

  // Keys already in use stay the process's.
  EXPECT_EQ("refused: the keys are already in use", OutputOfChild([&] {
              velqara::SoftwareCryptoChip::FilePublicKeyPem();
              std::string error;
              velqara::SoftwareCryptoChip::KeepKeysIn(dir.File("other"), &error);
              return "refused: " + error;
            }));
  for (const char* name : {"maker.pem", "forger.pem", "file.pem", "document.pem", "driver.pem",
                           "authority1.pem", "authority2.pem"}) {
    unlink((keys + "/" + name).c_str());
  }
  rmdir(keys.c_str());
}

}  // namespace
