/*
 * Checks the print mechanism and mailbox doubles through the same platform calls that printing
 * code uses. Bytes given to MechanismWrite gather into rows of 80 bytes, 640 dots, which the
 * recorder shows as text, as events and as a PNG that ReadPng decodes independently. The mailbox
 * passes pointers, not copies, between threads through a bounded queue. Both doubles answer only
 * while they live, so the first test covers the inert answers without them.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "gtest/gtest.h"
#include "platform/devices/hardware.h"
#include "platform/host/mailbox_queue.h"
#include "platform/host/mechanism_recorder.h"

namespace velqara {
namespace {

using Kind = MechanismRecorder::EventKind;

TEST(MechanismSeamTest, LibraryKeepsInertAnswersWithoutStandIn) {
  EXPECT_EQ(dev_open("mec", 2), -1);
  EXPECT_EQ(dev_open("mbox0", 1), -1);
  EXPECT_EQ(dev_open("mbox1", 1), 0);
  const char row[80] = {};
  EXPECT_EQ(MechanismWrite(3, row, 80), 0);
  // The pointer holds its own address, a value no mailbox would deliver, so an inert read that
  // wrote anything would show.
  void* element = &element;
  EXPECT_EQ(MBoxRead(1, &element), 0);
  EXPECT_EQ(element, &element);
}

TEST(MechanismRecorderTest, CollectsRowsAcrossPartialWritesAndLogsEvents) {
  MechanismRecorder mec;
  const int fd = dev_open("mec", 2);
  EXPECT_EQ(fd, 3);
  // Scripted answers are used first, one for each write; after them the standing answer of 30
  // applies.
  mec.ScriptWrites({10, 0, -5});
  mec.SetWriteAnswer(30);
  std::vector<uint8_t> rows(160, 0);
  rows[0] = 0x80;    // row 0, dot 0
  rows[159] = 0x01;  // row 1, dot 639
  size_t done = 0;
  std::vector<int> answers;
  while (done < rows.size()) {
    const int n = MechanismWrite(fd, &rows[done], rows.size() - done);
    answers.push_back(n);
    // Only a positive answer moves the position; after 0 or -5 the same bytes are offered again.
    if (n > 0) done += static_cast<size_t>(n);
  }
  // The first write takes 10 bytes, two take none, and the remaining 150 go in five writes of 30.
  // Row 0 is therefore completed across several writes.
  EXPECT_EQ(answers, (std::vector<int>{10, 0, -5, 30, 30, 30, 30, 30}));
  EXPECT_EQ(mec.RowCount(), 2u);
  EXPECT_EQ(mec.RowsText(0, 2, 0, 3), "#..\n...\n");
  EXPECT_EQ(mec.RowsText(1, 1, 637, 640), "..#\n");
  MechanismSetMotorDirection(fd, 0);
  MechanismPartialCut(fd, 5);
  MechanismFullCut(fd);
  // Rows written without another event between them are logged as one entry with their count, not
  // one for each write.
  const std::vector<MechanismRecorder::Event> want = {
      {Kind::kRows, 2}, {Kind::kDirection, 0}, {Kind::kPartialCut, 5},
      {Kind::kFullCut, 0}};
  EXPECT_EQ(mec.Events(), want);
}

TEST(MechanismRecorderTest, ReportsScriptedStatusOrFailure) {
  MechanismRecorder mec;
  MECHANISM_STATUS st{};
  st.m_NearEndPaper = 1;
  st.m_LinesToPrint = 4;
  mec.SetStatus(st);
  MECHANISM_STATUS got{};
  EXPECT_EQ(MechanismGetState(3, &got), 0);
  EXPECT_EQ(got.m_NearEndPaper, 1);
  EXPECT_EQ(got.m_LinesToPrint, 4u);
  mec.SetStateResult(-5);
  MECHANISM_STATUS untouched{};
  untouched.m_CoverOpen = 7;
  // A failing call must leave the caller's structure as it was, so the 7 stays.
  EXPECT_EQ(MechanismGetState(3, &untouched), -5);
  EXPECT_EQ(untouched.m_CoverOpen, 7);
}

// Reads a PNG back: its size and the inflated scan lines.
bool ReadPng(const std::string& path, uint32_t* width, uint32_t* height,
             std::string* raw) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string data;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) data.append(buf, n);
  fclose(f);
  if (data.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
  auto be32 = [&](size_t at) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data()) + at;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
           (uint32_t(p[2]) << 8) | p[3];
  };
  std::string idat;
  for (size_t at = 8; at + 12 <= data.size();) {
    const uint32_t len = be32(at);
    const std::string type = data.substr(at + 4, 4);
    // The CRC covers the four type bytes and the data but not the length field, hence the start at
    // +4 and the size of len + 4.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(&data[at + 4]),
                            len + 4);
    if (crc != be32(at + 8 + len)) return false;
    if (type == "IHDR") {
      *width = be32(at + 8);
      *height = be32(at + 12);
    } else if (type == "IDAT") {
      // Image data may be split over several chunks and forms one zlib stream, so it is joined
      // before inflating.
      idat += data.substr(at + 8, len);
    }
    // Length, type and CRC take 4 bytes each around the data.
    at += 12 + len;
  }
  // Each scan line is a filter byte and one bit per dot: 640 / 8 + 1 = 81 bytes, so three rows
  // inflate to 243. This holds for widths that are multiples of 8.
  uLongf size = (*width / 8 + 1) * *height;
  raw->assign(size, '\0');
  return uncompress(reinterpret_cast<Bytef*>(&(*raw)[0]), &size,
                    reinterpret_cast<const Bytef*>(idat.data()),
                    idat.size()) == Z_OK &&
         size == raw->size();
}

TEST(MechanismRecorderTest, WritesRowsAsPngWithBlackDots) {
  MechanismRecorder mec;
  std::string none = testing::TempDir() + "/empty.png";
  // With no rows recorded there is no image to write.
  EXPECT_FALSE(mec.WritePng(none));
  std::vector<uint8_t> rows(240, 0);
  rows[80] = 0xC0;  // row 1, dots 0 and 1
  MechanismWrite(3, rows.data(), rows.size());
  const std::string path = testing::TempDir() + "/rows.png";
  ASSERT_TRUE(mec.WritePng(path));
  uint32_t w = 0, h = 0;
  std::string raw;
  ASSERT_TRUE(ReadPng(path, &w, &h, &raw));
  unlink(path.c_str());
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 3u);
  EXPECT_EQ(static_cast<uint8_t>(raw[0]), 0);      // filter
  EXPECT_EQ(static_cast<uint8_t>(raw[1]), 0xFF);   // row 0 white
  // Row 1 starts at byte 81 with its filter byte, so its dots start at 82. A set bit prints black
  // but is white in the PNG, so 0xC0 is inverted to 0x3F.
  EXPECT_EQ(static_cast<uint8_t>(raw[82]), 0x3F);  // row 1: two black dots
}

TEST(MailboxQueueTest, BoundedQueueWithBlockingReadAndClose) {
  MailboxQueue box(2);
  EXPECT_EQ(MBoxCreate(8192), MailboxQueue::kNumber);
  const int h = dev_open("mbox1", 2);
  EXPECT_EQ(h, MailboxQueue::kNumber);
  EXPECT_EQ(dev_open("mbox7", 2), -2);
  int a = 1, b = 2, c = 3;
  EXPECT_EQ(MBoxWrite(h, &a, 0), 0);
  EXPECT_EQ(MBoxWrite(h, &b, 0), 0);
  // A full queue answers at once instead of waiting, and the refused element is not queued: the
  // length stays 2.
  EXPECT_EQ(MBoxWrite(h, &c, 0), MailboxQueue::kFull);
  MBOX_STAT stat{};
  EXPECT_EQ(MBoxGetStat(h, &stat), 0);
  EXPECT_EQ(stat.mb_len, 2u);
  void* got = nullptr;
  EXPECT_EQ(MBoxRead(h, &got), 0);
  EXPECT_EQ(got, &a);
  EXPECT_EQ(MBoxRead(h, &got), 0);
  EXPECT_EQ(got, &b);

  // A blocked reader wakes on a write from another thread, then on close.
  std::vector<int> results;
  std::vector<void*> elements;
  // The vectors need no lock because the main thread looks at them only after the join.
  std::thread reader([&] {
    for (;;) {
      void* e = nullptr;
      const int rc = MBoxRead(h, &e);
      results.push_back(rc);
      if (rc != 0) break;
      elements.push_back(e);
    }
  });
  EXPECT_EQ(MBoxWrite(h, &c, 0), 0);
  // Close may run before the reader has taken c. The element must still arrive, so closing keeps
  // what is queued and reports kClosed only once the queue is empty.
  box.Close();
  reader.join();
  EXPECT_EQ(elements, std::vector<void*>{&c});
  EXPECT_EQ(results.back(), MailboxQueue::kClosed);
  EXPECT_EQ(MBoxWrite(h, &a, 0), MailboxQueue::kClosed);
}

}  // namespace
}  // namespace velqara
