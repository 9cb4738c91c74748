// Damaged and forged frames through every reader: results stay in range and
// nothing is read or written outside the frame and the destinations (run
// under the sanitizers to see the latter).
#include <string.h>

#include <random>
#include <vector>

#include "commands/command_data.h"
#include "foundation/big_int.h"
#include "foundation/financial.h"
#include "gtest/gtest.h"

namespace {

// Calls the readers with random arguments on one frame. Both answers, taken or refused, are
// acceptable; what is checked is that lengths and return values stay in range.
void ReadEveryWay(CommandDataFisco* frame, std::mt19937* random) {
  std::uniform_int_distribution<int> small(0, 6);
  std::uniform_int_distribution<int> length(0, 40);
  // Index and min run from 0 to 6 and max from 0 to 40, so fields that do not exist and a min
  // above max occur as well.
  const int index = small(*random);
  const int min = small(*random);
  const int max = length(*random);
  // Destinations of exactly the documented sizes, on the heap.
  std::vector<unsigned char> bytes(static_cast<size_t>(max) + 1);
  std::vector<char> text(static_cast<size_t>(max) + 1);
  // One byte less than the others, because a reader that reports a length is to write no
  // terminator. A single extra byte would be caught.
  std::vector<unsigned char> raw(static_cast<size_t>(max));
  int n = 0;
  uint32_t u = 0;
  double d = 0;
  Financial money;
  BigInt big;
  RtcAbsoluteTime stamp;
  SSitTributaria st;
  char ch = 0;
  int out_length = -1;

  // The parameter area holds 1024 bytes, so it cannot contain more separators than that, whatever
  // length the frame claims.
  EXPECT_LE(frame->GetCountParameter(), 1024);
  if (frame->GetParameter(bytes.data(), &out_length, index, min, max)) {
    EXPECT_LE(out_length, max);
  }
  // The caps keep the digits within the output type: 999999999 fits an int, while ten digits might
  // not.
  frame->GetParameterINTEGER(&n, index, min, max < 9 ? max : 9);
  frame->GetParameterUINT32(&u, index, min, max < 8 ? max : 8);
  // There are three answers: -1 for a refused field, 0 for an omitted optional one and 1 for a
  // value.
  int boolean = frame->GetParameterBOOLEAN(&n, index, min);
  EXPECT_TRUE(boolean >= -1 && boolean <= 1);
  frame->GetParameterDOUBLE(&d, index, min, max, small(*random));
  frame->GetParameterFINANCIAL(&money, index, min, max < 13 ? max : 13, small(*random));
  frame->GetParameterBIGINT(&big, index, min, max < 13 ? max : 13);
  frame->GetParameterDATETIME(&stamp, index, min, 8, 'D');
  frame->GetParameterDATETIME(&stamp, index, min, 6, 'H');
  frame->GetParameterSitTributaria(&st, index);
  if (frame->GetParameterSTRING(text.data(), index, min, max)) {
    EXPECT_LE(strlen(text.data()), static_cast<size_t>(max));
  }
  frame->GetParameterSTRINGNumerico(text.data(), index, min, max);
  frame->GetParameterCHAR(&ch, index, min);
  // With max 0 the vector is empty and its data pointer may be null, so the raw destination is
  // used just for a positive max.
  if (max > 0 && frame->GetParameterHEX(raw.data(), index, min, max, &out_length)) {
    EXPECT_LE(out_length, max);
  }
  // Without a length output the bytes are followed by a zero, so this call needs the destination
  // of max + 1 bytes.
  frame->GetParameterHEX(bytes.data(), index, min, max, nullptr);
  if (max > 0) {
    // The raw readers return 1 even when the index lies past the last field; the count then tells
    // how much was copied.
    EXPECT_EQ(1, frame->GetParameterBYTEPAR(raw.data(), index, max, &out_length));
    EXPECT_LE(out_length, max);
    EXPECT_EQ(1, frame->GetParameterBYTE(raw.data(), max));
  }
  frame->Validate();
}

TEST(CommandFrameFuzzTest, MutatedFramesNeverLeaveTheirBuffers) {
  // A fixed seed repeats the same frames on each run of a given build.
  std::mt19937 random(20261214);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> choice(0, 9);
  const uint32_t lengths[] = {0, 1, 2, 1023, 1024, 1025, 0xFFFF, 0x10000, 0xFFFFFFFFu};
  const unsigned char alphabet[] = {'|', '0', '9', 'T', 'S', 'F', 'N', 0x00, 0x7F, 0xE7};
  for (int round = 0; round < 400; ++round) {
    CommandDataFisco* frame = new CommandDataFisco;  // heap, so over-reads are caught
    for (unsigned char& b : frame->m_CtrlBuffer) b = static_cast<unsigned char>(byte(random));
    for (unsigned char& b : frame->m_CmdBuffer) {
      // About half of the bytes come from the alphabet, which makes separators, digits and tax
      // letters frequent enough for fields to be well formed at times.
      b = choice(random) < 5 ? alphabet[choice(random)] : static_cast<unsigned char>(byte(random));
    }
    if (choice(random) < 5) {
      // Forged lengths lie just around the 1024-byte area and far beyond it. The other half of the
      // frames take their length from random control bytes.
      frame->m_CmdLength = lengths[static_cast<size_t>(choice(random)) % 9];
    } else {
      frame->SetCommandLength(frame->m_CtrlBuffer);
    }
    frame->m_Checksum = static_cast<uint8_t>(byte(random));
    for (int i = 0; i < 8; ++i) ReadEveryWay(frame, &random);
    delete frame;
  }
}

TEST(CommandFrameFuzzTest, TruncatedFramesReadAsShorter) {
  // Cutting after each byte in turn leaves frames that end inside a number, a date, a time or the
  // accented name, and also right after a separator.
  const std::string params = "12|T01|25122023|235959|Nome \xE7|1|";
  for (size_t cut = 0; cut <= params.size(); ++cut) {
    CommandDataFisco frame;
    memcpy(frame.m_CmdBuffer, params.data(), cut);
    frame.m_CmdLength = static_cast<uint32_t>(cut);
    std::mt19937 random(static_cast<uint32_t>(cut));
    for (int i = 0; i < 20; ++i) ReadEveryWay(&frame, &random);
    // The expected count is taken from the kept bytes: with cut 4 the frame holds "12|T", which
    // gives 1.
    int count = 0;
    for (size_t i = 0; i < cut; ++i) count += params[i] == '|';
    EXPECT_EQ(count, frame.GetCountParameter());
  }
}

}  // namespace
