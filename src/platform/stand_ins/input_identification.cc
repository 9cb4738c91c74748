/*
 * Classifies an input file by its first bytes, finds the printer model in its tail, and splits a
 * TDM container into two output files in one pass. Each method opens its own files, so they can be
 * called in any order.
 */
#include "platform/stand_ins/input_identification.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "reports/report_file.h"

namespace {

const int64_t kModelWindow = 1215;
const char kModelTag[] = "<Modelo>";
const unsigned char kJournalEnd[] = {0x00, 0x00, 0x00, 0x02, 0x01, 0x0A};

}  // namespace

int CVelqara::GetFileType(const char* strFile) {
  velqara::ScopedFile f = velqara::OpenFile(strFile, "rb");
  if (!f) return 3;
  char head[5] = {};
  if (fread(head, 1, 4, f.get()) == 0) head[0] = '\0';
  if (memcmp(head, "<MF>", 4) == 0) return 2;
  if (memcmp(head, "MFEX", 4) == 0) return 0;
  if (memcmp(head, "</MF", 4) == 0) return 4;
  return 1;
}

void CVelqara::DetectModelFromFile(const char* path) {
  m_Modelo = DESCONHECIDO;
  velqara::ScopedFile f = velqara::OpenFile(path, "rb");
  int64_t size = velqara::FileSize(f.get());
  if (size <= 0) return;
  // A file of 2000 bytes is read from offset 2000 - 1215 = 785; one that fits the window is read
  // from 0.
  int64_t start = size > kModelWindow ? size - kModelWindow : 0;
  std::string tail(static_cast<size_t>(size - start), '\0');
  if (fseeko(f.get(), static_cast<off_t>(start), SEEK_SET) != 0 ||
      fread(&tail[0], 1, tail.size(), f.get()) != tail.size())
    return;
  size_t at = tail.find(kModelTag);
  if (at == std::string::npos) return;
  std::string value = tail.substr(at + sizeof(kModelTag) - 1, 16);
  // The longer name is tried first because the shorter one is its prefix and would match both
  // models.
  if (value.compare(0, 16, "VQ-7100 RX SZ II") == 0)
    m_Modelo = VQ7100RXSZ_II;
  else if (value.compare(0, 13, "VQ-7100 RX SZ") == 0)
    m_Modelo = VQ7100RXSZ;
}

int CVelqara::ProcessTDMFile(const char* tdmPath, const char* mfPath,
                             const char* mfdPath) {
  velqara::ScopedFile tdm = velqara::OpenFile(tdmPath, "rb");
  velqara::ScopedFile mf = velqara::OpenFile(mfPath, "wb");
  velqara::ScopedFile mfd = velqara::OpenFile(mfdPath, "wb");
  if (!tdm || !mf || !mfd) return 0;
  enum { kBefore, kMf, kMfClosed, kMfd } state = kBefore;
  int c;
  while ((c = getc(tdm.get())) != EOF) {
    char bytes[8] = {static_cast<char>(c)};
    size_t count = 1;
    if (c == '<') {
      // Six bytes are enough for the longest tag, the journal's closing one. Bytes that form no
      // known tag stay in the array in order and are written below as content.
      while (count < 6) {
        int d = getc(tdm.get());
        if (d == EOF) break;
        bytes[count++] = static_cast<char>(d);
        if (d == '>') break;
      }
      std::string tag(bytes, count);
      if (tag == "<MF>") { state = kMf; continue; }
      if (tag == "</MF>") {
        state = kMfClosed;
        if (fputc('\n', mf.get()) == EOF) return 0;
        continue;
      }
      if (tag == "<MFD>") { state = kMfd; continue; }
      if (tag == "</MFD>") {
        return fwrite(kJournalEnd, 1, sizeof(kJournalEnd), mfd.get()) ==
                       sizeof(kJournalEnd)
                   ? 1
                   : 0;
      }
    }
    // Outside the two elements out is null and the bytes are dropped.
    FILE* out = state == kMf ? mf.get() : state == kMfd ? mfd.get() : nullptr;
    if (out != nullptr && fwrite(bytes, 1, count, out) != count) return 0;
  }
  // The input ended before the journal's closing tag, so the split counts as failed even if both
  // outputs hold data.
  return 0;
}
