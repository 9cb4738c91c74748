#include "replay/input_file.h"

#include <fcntl.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include "foundation/log.h"
#include "platform/services/information_footer_format.h"

char g_Modelo[30];
char g_Serial[30];
char g_Marca[30];
char g_VersaoSB[15];
char g_Tipo[15];
int g_ModeloImpressora;

namespace {

// Closes a file on every path.
class FileCloser {
 public:
  explicit FileCloser(FILE* f = nullptr) : f_(f) {}
  ~FileCloser() { Close(); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

  FILE* get() const { return f_; }
  void reset(FILE* f) {
    Close();
    f_ = f;
  }
  // true when the file was closed cleanly (or none was open).
  bool Close() {
    if (f_ == nullptr) return true;
    bool ok = fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }

 private:
  FILE* f_;
};

// Creates or empties a file for writing: mode 0600, never through a link.
FILE* CreatePrivateFile(const char* path) {
  if (path == nullptr) return nullptr;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                0600);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (f == nullptr) close(fd);
  return f;
}

// The size of an open file, or -1.
off_t FileSize(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  return ftello(f);
}

// Reads the last `window` bytes of a file of `size` bytes into buf;
// returns the count read.
size_t ReadTail(FILE* f, off_t size, size_t window, unsigned char* buf) {
  if (fseeko(f, size - static_cast<off_t>(window), SEEK_SET) != 0) return 0;
  return fread(buf, 1, window, f);
}

const size_t kLongFooterWindow = 1215;
const char kModelII[] = "VQ-7100 RX SZ II";
const char kModelI[] = "VQ-7100 RX SZ";

}  // namespace

int GetFileType(const char* strFile) {
  FILE* f = strFile == nullptr ? nullptr : fopen(strFile, "rb");
  if (f == nullptr) {
    Velqara_GravaLog(
        "GetFileType: N\xE3o foi poss\xEDvel abrir o arquivo MFD/TDM");
    return FILE_TYPE_ERROR;
  }
  char head[4] = {0, 0, 0, 0};
  size_t n = fread(head, 1, sizeof head, f);
  (void)n;  // a short file keeps zeros
  fclose(f);
  if (memcmp(head, "<MF>", 4) == 0) {
    Velqara_GravaLog("GetFileType: Arquivo TDM");
    return FILE_TYPE_TDM;
  }
  if (memcmp(head, "MFEX", 4) == 0) {
    Velqara_GravaLog("GetFileType: Arquivo MF");
    return FILE_TYPE_MF;
  }
  if (memcmp(head, "</MF", 4) == 0) return FILE_TYPE_TDM_NO_MF;
  Velqara_GravaLog("GetFileType: Arquivo MFD");
  return FILE_TYPE_MFD;
}

MODELO_ECF DetectModelFromFile(const char* strMemFile) {
  MODELO_ECF modelo = DESCONHECIDO;
  if (strMemFile == nullptr) {
    Velqara_GravaLog(
        "DetectModelFromFile: N\xE3o foi poss\xEDvel abrir o arquivo "
        "MF/MFD/TDM");
    return modelo;
  }
  FileCloser file(fopen(strMemFile, "rb"));
  if (file.get() != nullptr) {
    off_t size = FileSize(file.get());
    size_t window = size >= static_cast<off_t>(kLongFooterWindow + 1)
                        ? kLongFooterWindow
                        : kFooterWindow;
    unsigned char tail[kLongFooterWindow];
    size_t len = size > static_cast<off_t>(window)
                     ? ReadTail(file.get(), size, window, tail)
                     : 0;
    // A countdown of the window: one per byte, three more for the bytes
    // after a '<'. The 20 bytes after "<Mod" are looked at, not consumed.
    size_t pos = 0;
    long countdown = static_cast<long>(window);
    while (countdown > 0 && modelo == DESCONHECIDO && pos < len) {
      unsigned char c = tail[pos++];
      if (c == '<') {
        size_t after = len - pos < 3 ? len - pos : 3;
        bool mod = after == 3 && memcmp(tail + pos, "Mod", 3) == 0;
        pos += after;
        countdown -= 3;
        if (mod) {
          // The value starts 4 bytes on, after "elo>".
          const unsigned char* value = tail + pos + 4;
          size_t avail = len - pos > 4 ? len - pos - 4 : 0;
          if (avail > 16) avail = 16;
          if (avail >= 16 && memcmp(value, kModelII, 16) == 0) {
            modelo = VQ7100RXSZ_II;
          } else if (avail >= 13 && memcmp(value, kModelI, 13) == 0) {
            modelo = VQ7100RXSZ;
          }
        }
      }
      countdown -= 1;
    }
  }
  g_ModeloImpressora = modelo;
  return modelo;
}

int ProcessTDMFile(const char* strTdmFile, const char* strMfFile,
                   const char* strMfdFile) {
  FileCloser tdm(strTdmFile == nullptr ? nullptr : fopen(strTdmFile, "rb"));
  FileCloser mf(CreatePrivateFile(strMfFile));
  FileCloser mfd(CreatePrivateFile(strMfdFile));
  Velqara_GravaLog("Processando Arquivo TDM!");
  if (tdm.get() == nullptr || mf.get() == nullptr || mfd.get() == nullptr) {
    Velqara_GravaLog("Falha ao criar arquivos tempor\xE1rios!");
    return 0;
  }

  enum State { kBefore, kMf, kMfClosed, kMfd, kEnd };
  State state = kBefore;
  bool failed = false;
  // Bytes read ahead after a '<' that did not make a tag are scanned again,
  // so a '<' right before a tag does not hide it.
  unsigned char pushed[8];
  size_t npushed = 0;
  auto next = [&]() -> int {
    if (npushed > 0) return pushed[--npushed];
    return getc_unlocked(tdm.get());
  };
  unsigned char buf[8];
  for (;;) {
    int c = next();
    if (c == EOF) break;
    buf[0] = static_cast<unsigned char>(c);
    size_t count = 1;
    if (c == '<') {
      while (count < 6) {
        int d = next();
        if (d == EOF) break;
        buf[count++] = static_cast<unsigned char>(d);
        if (d == '>') break;
      }
      auto is = [&](const char* tag) {
        return count == strlen(tag) && memcmp(buf, tag, count) == 0;
      };
      // Only the tags that may come next are tags.
      if (state == kBefore && is("<MF>")) {
        state = kMf;
        count = 0;
      } else if ((state == kBefore || state == kMf) && is("</MF>")) {
        state = kMfClosed;
        count = 0;
        if (putc('\n', mf.get()) == EOF || !mf.Close()) failed = true;
      } else if ((state == kBefore || state == kMfClosed) && is("<MFD>")) {
        state = kMfd;
        count = 0;
      } else if (state == kMfd && is("</MFD>")) {
        state = kEnd;
        static const unsigned char kSignatureSubFile[6] = {0, 0, 0, 2, 1, 0x0A};
        if (fwrite(kSignatureSubFile, 1, 6, mfd.get()) != 6) failed = true;
        break;
      } else if (state == kBefore && is("<Infor")) {
        return 0;
      } else {
        // Not a tag: the '<' is data, the rest is looked at again.
        while (count > 1) pushed[npushed++] = buf[--count];
      }
    }
    if (count > 0 && (state == kMf || state == kMfd)) {
      FILE* out = state == kMf ? mf.get() : mfd.get();
      for (size_t i = 0; i < count && !failed; ++i) {
        if (putc_unlocked(buf[i], out) == EOF) failed = true;
      }
    }
    if (failed) break;
  }
  // Both outputs must reach the disk whole.
  bool closed = mf.Close();
  closed = mfd.Close() && closed;
  if (failed || !closed || state != kEnd) return 0;
  Velqara_GravaLog("Arquivo TDM Processado!");
  return 1;
}

const char* FindXmlKey(const char* key, char* value, int sizeValue,
                       FILE* file) {
  if (file == nullptr || key == nullptr || value == nullptr || sizeValue <= 0 ||
      strlen(key) > 100) {
    return "";
  }
  char tag[104];
  snprintf(tag, sizeof tag, "<%s>", key);
  const size_t tag_len = strlen(tag);
  off_t size = FileSize(file);
  if (size <= static_cast<off_t>(kFooterWindow)) return "";
  unsigned char tail[kFooterWindow];
  size_t len = ReadTail(file, size, kFooterWindow, tail);

  // Find the tag; the value starts right after it.
  size_t start = 0;
  bool found = false;
  for (size_t pos = 0; pos < len && !found; ++pos) {
    if (tail[pos] != '<') continue;
    if (len - pos >= tag_len && memcmp(tail + pos, tag, tag_len) == 0) {
      found = true;
      start = pos + tag_len;
    }
  }
  if (!found) return value;

  memset(value, 0, static_cast<size_t>(sizeValue));
  // The value runs to "</"; a '<' not followed by '/' is kept; a lone '/'
  // leaves a zero byte. The last byte stays the terminator.
  size_t z = 0;
  const size_t limit = static_cast<size_t>(sizeValue) - 1;
  bool pending_lt = false;
  for (size_t pos = start; pos < len && z < limit; ++pos) {
    unsigned char c = tail[pos];
    if (c == '<') {
      pending_lt = true;
      continue;
    }
    if (c == '/') {
      if (pending_lt) break;
      ++z;
      continue;
    }
    if (pending_lt) {
      value[z++] = '<';
      pending_lt = false;
      if (z >= limit) break;
    }
    value[z++] = static_cast<char>(c);
  }
  return value;
}

int LoadXMLDadosECF(const char* strMfFileName) {
  FileCloser file(strMfFileName == nullptr ? nullptr
                                           : fopen(strMfFileName, "rb"));
  if (file.get() == nullptr) return 0;
  FindXmlKey(FOOTER_MODELO, g_Modelo, sizeof g_Modelo, file.get());
  FindXmlKey(FOOTER_FAB, g_Serial, sizeof g_Serial, file.get());
  FindXmlKey(FOOTER_TIPO, g_Marca, sizeof g_Marca, file.get());
  FindXmlKey(FOOTER_VERSAO_SB, g_VersaoSB, sizeof g_VersaoSB, file.get());
  snprintf(g_Tipo, sizeof g_Tipo, "%s", "ECF-IF");
  return 1;
}
