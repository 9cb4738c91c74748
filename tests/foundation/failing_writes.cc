/*
 * Limits how far report files may grow by wrapping each real file in a stdio cookie stream whose
 * callbacks act on it. The constructor sets the shared budget, clears the refusal count and
 * installs Open in the environment; the destructor takes Open out again.
 */
#include "foundation/failing_writes.h"

#include <errno.h>
#include <stdio.h>
#include <sys/types.h>

#include "foundation/output_file.h"
#include "platform/host/host_env.h"

namespace velqara_test {

namespace {

size_t g_budget = 0;
int g_refused = 0;

struct Cookie {
  FILE* real;
  bool append;
};

// Writes what fits below the budget's file size, then refuses the rest.
ssize_t Write(void* cookie, const char* bytes, size_t size) {
  Cookie* c = static_cast<Cookie*>(cookie);
  // Moves to the end first, so that the position read next is the file's size. With 5 bytes
  // present and a budget of 100, a write of 300 has room for 95.
  if (c->append) fseeko(c->real, 0, SEEK_END);
  off_t at = ftello(c->real);
  size_t room = at >= 0 && static_cast<size_t>(at) < g_budget
                    ? g_budget - static_cast<size_t>(at)
                    : 0;
  size_t n = size < room ? size : room;
  if (n > 0) {
    n = fwrite(bytes, 1, n, c->real);
    // The real stream buffers too; flushing puts the accepted bytes in the file even when the call
    // is then refused.
    fflush(c->real);
  }
  if (n == size) return static_cast<ssize_t>(n);
  ++g_refused;
  errno = ENOSPC;
  return -1;
}

int Seek(void* cookie, off64_t* offset, int whence) {
  Cookie* c = static_cast<Cookie*>(cookie);
  if (fseeko(c->real, static_cast<off_t>(*offset), whence) != 0) return -1;
  *offset = static_cast<off64_t>(ftello(c->real));
  return 0;
}

int Close(void* cookie) {
  Cookie* c = static_cast<Cookie*>(cookie);
  int result = fclose(c->real);
  delete c;
  return result;
}

FILE* Open(const char* path, const char* mode) {
  FILE* real = fopen(path, mode);
  if (real == nullptr) return nullptr;
  cookie_io_functions_t functions = {nullptr, Write, Seek, Close};
  Cookie* cookie = new Cookie{real, mode[0] == 'a'};
  FILE* f = fopencookie(cookie, mode, functions);
  if (f == nullptr) {
    fclose(real);
    delete cookie;
  }
  return f;
}

}  // namespace

FailingWrites::FailingWrites(size_t budget) {
  g_budget = budget;
  g_refused = 0;
  velqara::ChangeEnv(&velqara::Env::open_output, Open);
}

FailingWrites::~FailingWrites() {
  velqara::ChangeEnv(&velqara::Env::open_output, nullptr);
}

int FailingWrites::refused() { return g_refused; }

}  // namespace velqara_test
