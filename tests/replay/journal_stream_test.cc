// The retriever over mutated journals (run under the sanitizers in CI) and
// over a journal of 100 MB, which it must replay in constant memory.

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// A sanitizer's runtime (AddressSanitizer's, ThreadSanitizer's) serves
// malloc from an allocator of its own, which counts its bytes in use here
// and which the C library's counts (mallinfo2) never see. Asked of the
// program rather than told by the compiler (clang 14 defines no
// __SANITIZE_ADDRESS__): weak, so null where no such runtime is linked.
// Declared here as its header is not always installed.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void) __attribute__((weak));

#include "fiscaldata/fiscal_data_controller.h"
#include "replay/journal_fixture.h"
#include "replay/mfd_file_retrieve_command.h"
#include "replay/replay_shorthands.h"

namespace {

using velqara_test::Bytes;
using velqara_test::CommandEvent;
using velqara_test::CompactItem;
using velqara_test::CompactItemPayload;
using velqara_test::JournalFileBuilder;
using velqara_test::kOpen;
using velqara_test::MfdContainerBuilder;
using velqara_test::ProbeCommand;
using velqara_test::RecordProbe;
using velqara_test::ScopedTempFile;

// Heap bytes in use, as the allocator that serves malloc counts them.
size_t HeapInUse() {
  if (__sanitizer_get_current_allocated_bytes != nullptr) {
    return __sanitizer_get_current_allocated_bytes();
  }
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Empty when HeapInUse() counts small blocks (as a retriever's records
// are) while they live; otherwise what it misses: a check of the heap's
// growth would then measure nothing.
std::string WhyTheHeapIsNotMeasured() {
  const size_t kBlocks = 1024, kBlock = 64;
  std::vector<char*> blocks(kBlocks);
  const size_t before = HeapInUse();
  for (char*& block : blocks) {
    block = static_cast<char*>(malloc(kBlock));
    if (block != nullptr) *static_cast<volatile char*>(block) = 1;  // kept
  }
  const size_t during = HeapInUse();
  for (char* block : blocks) free(block);
  if (during >= before + kBlocks * kBlock) return "";
  return "its count (" + std::to_string(before) + " then " + std::to_string(during) +
         " bytes) misses " + std::to_string(kBlocks * kBlock) + " bytes of small blocks";
}

// One record of every kind the retriever reads.
JournalFileBuilder& AddEveryRecordKind(JournalFileBuilder* journal) {
  const Bytes signature(32, 0x5A);
  const uint8_t types[] = {TIMELESS_CMD,         INIT_TIME_CMD,
                           FINISH_TIME_CMD,      BOTH_TIMES_CMD,
                           EVENT_WITH_SIGNATURE, EVENT_MFDSIZE,
                           TIMELESS_CMD_ZLIB,    INIT_TIME_CMD_ZLIB,
                           FINISH_TIME_CMD_ZLIB, BOTH_TIMES_CMD_ZLIB,
                           EVENT_WITH_SIGNATURE_ZLIB, EVENT_MFDSIZE_ZLIB,
                           EVENT_WITH_INIT_SIG_ZLIB};
  for (uint8_t type : types) {
    journal->Event(type, CommandEvent(type == TIMELESS_CMD ? 280 : 21,
                                      "t" + std::to_string(type) + "|12|ABC|",
                                      kOpen + type, kOpen + 60, signature,
                                      1000000));
  }
  CompactItem item{"7891234567895", "ARROZ TIPO 1", "KG", 2500, 1999, "T", 1,
                   3, 2, 'A'};
  journal->RawRecord(LOG_ITEM, CompactItemPayload(item));
  item.code = "CODIGO-TEXTO";
  journal->RawRecord(LOG_ITEM_COMPACTED_2, CompactItemPayload(item));
  return *journal;
}

// Replays the file to its end with the probe command; returns the number of
// commands, or -1 when the replay did not end.
int ReplayToTheEnd(RecordProbe* retriever, const char* path, MODELO_ECF model) {
  if (retriever->FindAll(path, model) != 1) return 0;
  int count = 0;
  while (Command* command = retriever->GetNextCommand()) {
    // What a caller reads of each command.
    command->GetCmdType();
    command->GetExecStart();
    if (++count > 10000) return -1;
  }
  retriever->FreeFile();
  return count;
}

TEST(JournalStreamTest, MutatedJournalsNeverCrashOrHang) {
  const std::string snapshot =
      velqara_test::SnapshotWithCounter(COUNTER_COO, 5);
  // Loading a snapshot takes most of a round's time: one round in five
  // replays a journal that begins with a snapshot, the others one of REC
  // sub-files only (replayed on a new model).
  JournalFileBuilder rez, rec;
  rez.Header(kOpen, 1, 5, 1).Snapshot(snapshot);
  AddEveryRecordKind(&rez);
  rec.Header(kOpen, 1, 5, 1);
  AddEveryRecordKind(&rec);

  std::mt19937 random(20261214);
  for (MODELO_ECF model : {VQ7100RXSZ, VQ7100RXSZ_II}) {
    MfdContainerBuilder with_snapshot(model), continued(model);
    with_snapshot.SubFile(rez.content()).SubFile(rec.content(), REC_FILE)
        .SubFile(rec.content(), REC_FILE).Signature();
    continued.SubFile(rec.content(), REC_FILE).SubFile(rec.content(), REC_FILE)
        .SubFile(rec.content(), REC_FILE).Signature();
    ScopedTempFile file(with_snapshot.bytes());
    // Every other round builds the commands of the real classes.
    RecordProbe retriever, dispatching;
    retriever.UseDispatch(velqara_test::ProbeDispatch);
    retriever.Init();
    dispatching.Init();
    ASSERT_EQ(45, ReplayToTheEnd(&retriever, file.path(), model));
    ASSERT_TRUE(file.Rewrite(continued.bytes()));
    ASSERT_EQ(45, ReplayToTheEnd(&retriever, file.path(), model));

    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(testing::Message() << "model " << model << ", round " << round);
      Bytes mutated = round % 5 == 0 ? with_snapshot.bytes() : continued.bytes();
      switch (round % 4) {
        case 0:  // flip a few bytes
        case 1: {
          int flips = 1 + static_cast<int>(random() % 8);
          for (int i = 0; i < flips; ++i) {
            mutated[random() % mutated.size()] ^=
                static_cast<uint8_t>(1 + random() % 255);
          }
          break;
        }
        case 2:  // cut the file anywhere
          mutated.resize(random() % mutated.size());
          break;
        case 3: {  // overwrite a run with one value (lengths, sizes, heads)
          size_t at = random() % mutated.size();
          size_t n = 1 + random() % 6;
          uint8_t value = random() % 2 ? 0xFF : 0x00;
          for (size_t i = at; i < at + n && i < mutated.size(); ++i) {
            mutated[i] = value;
          }
          break;
        }
      }
      ASSERT_TRUE(file.Rewrite(mutated));
      ASSERT_LE(0, ReplayToTheEnd(round % 2 ? &dispatching : &retriever,
                                  file.path(), model));
    }
  }
}

TEST(JournalStreamTest, RandomRecordsOfEveryTypeDecodeSafely) {
  std::mt19937 random(4242);
  JournalFileBuilder records;
  records.Header(kOpen, 1, 1, 1);
  for (int i = 0; i < 600; ++i) {
    uint8_t type = static_cast<uint8_t>(random() % 20);
    Bytes payload(random() % 300);
    for (uint8_t& byte : payload) byte = static_cast<uint8_t>(random());
    if (i % 3 == 0 && payload.size() > 7) {
      // Keep a plausible frame head so that the decode goes deep.
      payload[1] = 1;
      payload[5] = static_cast<uint8_t>(payload.size() - 8 - random() % 3);
      payload[6] = 0;
    }
    if (velqara::IsZlibRecordType(type)) payload = velqara_test::Deflate(payload);
    records.RawRecord(type, payload);
  }
  MfdContainerBuilder mfd(VQ7100RXSZ_II);
  mfd.SubFile(records.content()).Signature();
  ScopedTempFile file(mfd.bytes());
  RecordProbe probe;
  ASSERT_TRUE(probe.OpenJournal(file.path(), VQ7100RXSZ_II));
  int results[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < 600; ++i) {
    CommandDataFisco frame;
    int result = probe.MfdFiscoGetBuffer(&frame);
    ASSERT_LE(-4, result);
    ASSERT_GE(0, result);
    ++results[-result];
    if (result == -1) break;
    if (result == 0) {
      ASSERT_LE(frame.m_CmdLength, 1024u);
    }
  }
  // (A refused record may leave the reader inside its payload; the
  // retriever never reads on after one.)
  EXPECT_LT(0, results[0]);
  EXPECT_LT(0, results[2]);
}

TEST(JournalStreamTest, HundredMegabyteJournalReplaysInConstantMemory) {
  const std::string unmeasured = WhyTheHeapIsNotMeasured();
  if (!unmeasured.empty()) GTEST_SKIP() << "cannot measure the heap in this build: " << unmeasured;
  // A REZ sub-file, then REC sub-files of about 1 MB each, up to 100 MB, of
  // the largest frames (1024 parameter bytes), written straight to disk.
  const std::string parameters = "big|" + std::string(1019, 'x') + "|";
  JournalFileBuilder block;
  for (int i = 0; i < 960; ++i) {
    block.Event(i % 2 ? BOTH_TIMES_CMD : EVENT_WITH_SIGNATURE,
                CommandEvent(21, parameters, kOpen + i, kOpen + i + 1,
                             Bytes(32, 1)));
  }
  JournalFileBuilder rez, rec;
  rez.Header(kOpen, 1, 1, 1)
      .Snapshot(velqara_test::SnapshotWithCounter(COUNTER_COO, 9))
      .Raw(block.content());
  rec.Header(kOpen, 1, 1, 1).Raw(block.content());
  MfdContainerBuilder first(VQ7100RXSZ_II), next(VQ7100RXSZ_II), end(VQ7100RXSZ_II);
  first.SubFile(rez.content());
  next.SubFile(rec.content(), REC_FILE);
  end.Signature();
  const int kSubFiles = 100;
  ScopedTempFile file((Bytes()));
  {
    FILE* out = fopen(file.path(), "wb");
    ASSERT_NE(nullptr, out);
    bool written = fwrite(first.bytes().data(), 1, first.bytes().size(), out) ==
                   first.bytes().size();
    for (int i = 1; i < kSubFiles; ++i) {
      written = written && fwrite(next.bytes().data(), 1, next.bytes().size(),
                                  out) == next.bytes().size();
    }
    written = written &&
              fwrite(end.bytes().data(), 1, end.bytes().size(), out) ==
                  end.bytes().size();
    ASSERT_EQ(0, fclose(out));
    ASSERT_TRUE(written);
  }
  ASSERT_GE(first.bytes().size() + (kSubFiles - 1) * next.bytes().size(),
            100u * 1000 * 1000);

  RecordProbe retriever;
  retriever.UseDispatch(velqara_test::ProbeDispatch);
  retriever.Init();
  ASSERT_EQ(1, retriever.FindAll(file.path(), VQ7100RXSZ_II));
  size_t heap_after_start = 0;
  int count = 0;
  while (Command* command = retriever.GetNextCommand()) {
    ASSERT_EQ("big", static_cast<ProbeCommand*>(command)->tag());
    if (++count == 2000) heap_after_start = HeapInUse();
  }
  size_t heap_at_end = HeapInUse();
  EXPECT_EQ(960 * kSubFiles, count);
  EXPECT_EQ(9, g_FDControllerDLLCopy.Contador_Get(COUNTER_COO));
  // Nothing per record or per sub-file stays behind.
  EXPECT_LT(heap_at_end, heap_after_start + 16 * 1024);
}

}  // namespace
