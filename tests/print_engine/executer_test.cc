// Lines, feeds, margins, tabs, alignment, line limit and trigger, macros,
// paper back and mechanism writes of the print engine.
#include "print_engine/executer.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "print_engine/engine_fixture.h"

namespace velqara {
namespace {

using Kind = MechanismRecorder::EventKind;

// One spacing setting and the rows it must produce. With fixed set, spacing is the blank feed
// itself; otherwise it is a pitch from line to line, of which the 24 rows of a normal band are
// already a part.
struct SpacingCase {
  const char* name;
  bool fixed;
  uint32_t spacing;
  uint32_t height;  // character height multiple
  bool with_text;
  size_t band_rows;  // rows of the line itself
  size_t feed_rows;  // blank rows after it
};

class LineSpacingTest : public EngineTest,
                        public ::testing::WithParamInterface<SpacingCase> {};

// The row total is asserted first because the two raster reads split the paper at band_rows. Dots
// must appear in the band only when text was sent, and none may appear in the feed, which shows
// that the spacing comes after the line and not before it.
TEST_P(LineSpacingTest, FeedsTheSpacingAfterTheLine) {
  const SpacingCase& c = GetParam();
  Run(CMD_SET_SPACE_LINES, c.spacing, c.fixed ? 1 : 0);
  Run(CMD_SET_CHAR_MULTIPLE_HEIGHT, c.height);
  if (c.with_text) Text("A");
  Feed();
  ASSERT_EQ(Rows(), c.band_rows + c.feed_rows);
  if (c.with_text) {
    EXPECT_NE(FirstDot(Raster(0, c.band_rows)), -1);
  } else {
    EXPECT_EQ(FirstDot(Raster(0, c.band_rows)), -1);
  }
  EXPECT_EQ(FirstDot(Raster(c.band_rows, c.feed_rows)), -1);
}

// Fixed 10 gives 24 + 10 rows, while pitch 30 leaves 30 - 24 = 6 blank rows. Pitch 20 is less than
// the band, so the feed stays at 3 instead of going negative. Double height still feeds 6 after 48
// rows: the pitch is not measured against the taller band. An empty line feeds a full blank band
// as well.
INSTANTIATE_TEST_SUITE_P(
    Spacing, LineSpacingTest,
    ::testing::Values(
        SpacingCase{"Fixed10", true, 10, 1, true, 24, 10},
        SpacingCase{"Pitch30", false, 30, 1, true, 24, 6},
        SpacingCase{"Pitch20KeepsThreePerBand", false, 20, 1, true, 24, 3},
        SpacingCase{"Pitch30DoubleHeight", false, 30, 2, true, 48, 6},
        SpacingCase{"Fixed9000Capped", true, 9000, 1, true, 24, 8120},
        SpacingCase{"EmptyLine", true, 10, 1, false, 24, 10}),
    [](const ::testing::TestParamInfo<SpacingCase>& i) {
      return std::string(i.param.name);
    });

// Under a limit of 2 the third line is discarded, feed included, which leaves 2 x 34 = 68 rows.
// The later limit of 3 starts from zero, so three of the last four lines print and the total is 5
// x 34 = 170.
TEST_F(EngineTest, LineLimitPrintsUpToItAndRestartsOnlyOnANewLimit) {
  Run(CMD_SET_MAX_LINES, 2);
  for (int i = 0; i < 3; ++i) {
    Text("A");
    Feed();
  }
  EXPECT_EQ(Rows(), 2u * 34);
  Run(CMD_SET_MAX_LINES, 2);  // the same limit: still reached
  Text("A");
  Feed();
  EXPECT_EQ(Rows(), 2u * 34);
  EXPECT_EQ(engine_.AtLineStart(), true);  // the discarded line is gone
  Run(CMD_SET_MAX_LINES, 3);  // a new limit counts afresh
  for (int i = 0; i < 4; ++i) {
    Text("A");
    Feed();
  }
  EXPECT_EQ(Rows(), 5u * 34);
}

TEST_F(EngineTest, TriggerCentresItsMessageAfterEveryFifthLineAndKeepsTheFirst) {
  Run(CMD_SET_LINES_TRIGGER, 5, 0, 0, "FIM");
  for (int i = 0; i < 5; ++i) {
    Text("A");
    Feed();
  }
  // Five lines, then the message line.
  ASSERT_EQ(Rows(), 6u * 34);
  // The message is the sixth line, so its band starts at row 170; the 24 rows read leave out its
  // 10 blank ones.
  const std::string message = Raster(5 * 34, 24);
  // "FIM" is 36 dots: it starts at 8 + (592 - 44) / 2 = 282.
  EXPECT_GE(FirstDot(message), 282);
  EXPECT_LE(EndDot(message), 282 + 36);
  EXPECT_LT(FirstDot(Raster(0, 24)), 20);  // the lines stay left-aligned

  // The second round must print "FIM" again at row 11 x 34 = 374, so the raster is compared with
  // the first message. The counter ends at 0, meaning that the message line itself does not count
  // towards the next five.
  Run(CMD_SET_LINES_TRIGGER, 5, 0, 0, "OUTRA");  // same count: ignored
  for (int i = 0; i < 5; ++i) {
    Text("A");
    Feed();
  }
  ASSERT_EQ(Rows(), 12u * 34);
  EXPECT_EQ(Raster(11 * 34, 24), message);
  EXPECT_EQ(engine_.m_TriggerCounter, 0);
}

// Each setter must return -1 and leave its field alone, so the defaults are read back after the
// whole series. Margins count from dot 8: a left margin of 600 would land on 608, beyond 592 - 48
// = 544, the last start that leaves 48 dots.
TEST_F(EngineTest, RefusedSettingsChangeNothing) {
  // At line start, with the default area 8 to 592.
  EXPECT_EQ(engine_.SetMargin(LEFT_MARGIN, 600, false), -1);  // < 48 dots
  EXPECT_EQ(engine_.SetMargin(LEFT_MARGIN, 641, true), -1);
  EXPECT_EQ(engine_.SetMargin(LEFT_MARGIN, -1, false), -1);
  EXPECT_EQ(engine_.SetMargin(RIGHT_MARGIN, 20, false), -1);  // 28 < 8 + 48
  EXPECT_EQ(engine_.SetMargin(7, 10, false), -1);
  EXPECT_EQ(engine_.SetAlignment(3), -1);
  EXPECT_EQ(engine_.SetPageSize(0, 23), -1);       // shorter than a line
  EXPECT_EQ(engine_.SetPageSize(1, 0), -1);        // a page of no row
  EXPECT_EQ(engine_.SetPageSize(1, 2000), -1);     // 68,000 rows: no 16 bits
  EXPECT_EQ(engine_.SetCharMultipleWidth(9), -1);
  EXPECT_EQ(engine_.SetFont(2), -1);
  EXPECT_EQ(engine_.m_LogicalLeftMargin, 8);
  EXPECT_EQ(engine_.m_LogicalRightMargin, 592);
  EXPECT_EQ(engine_.m_PageLines, 288);
  EXPECT_EQ(engine_.m_Alignment, 0);
  // Mid-line: alignment, keep-width and line-start attributes are refused.
  Text("A");
  // The "A" waiting in the line buffer is what makes these three calls fail; the same alignment
  // value would be accepted at line start.
  EXPECT_EQ(engine_.SetAlignment(1), -1);
  EXPECT_EQ(engine_.SetMargin(LEFT_MARGIN, 100, true), -1);
  EXPECT_EQ(engine_.SetCharAttribute(ATTR_BOLD, true, true), -1);
  EXPECT_EQ(engine_.m_CurrentFlags, 0u);
  Feed();
  EXPECT_LT(FirstDot(Raster(0, 24)), 20);  // printed as it was: left
}

// With keep-width set, moving the left margin carries the right one along. The width remembered is
// the 392 asked for, not the 592 - 308 = 284 left after clamping, so moving back to 108 gives 108
// + 392 = 500 again.
TEST_F(EngineTest, KeepWidthLeftMarginRemembersTheOverflowAndBringsItBack) {
  ASSERT_EQ(engine_.SetMargin(RIGHT_MARGIN, 392, false), 0);  // 8 to 400
  ASSERT_EQ(engine_.SetMargin(LEFT_MARGIN, 300, true), 0);    // 308 to 700
  EXPECT_EQ(engine_.m_LogicalLeftMargin, 308);
  EXPECT_EQ(engine_.m_LogicalRightMargin, 592);  // clamped
  EXPECT_TRUE(engine_.m_MarginOverflow);
  ASSERT_EQ(engine_.SetMargin(LEFT_MARGIN, 100, true), 0);
  EXPECT_EQ(engine_.m_LogicalLeftMargin, 108);
  EXPECT_EQ(engine_.m_LogicalRightMargin, 500);  // the width of 392 again
  EXPECT_FALSE(engine_.m_MarginOverflow);
  // Pushed so far that fewer than 48 dots remain: the left margin yields.
  ASSERT_EQ(engine_.SetMargin(LEFT_MARGIN, 580, true), 0);
  EXPECT_EQ(engine_.m_LogicalLeftMargin, 592 - 48);
  EXPECT_EQ(engine_.m_LogicalRightMargin, 592);
}

// The call succeeds at once, but the field changes only when the feed ends the line: 8 + 92 = 100.
// The first line therefore keeps its old position and the second, from row 34, starts at dot 100
// or later.
TEST_F(EngineTest, MarginsSetMidLineWaitForTheNextLine) {
  Text("A");
  ASSERT_EQ(engine_.SetMargin(LEFT_MARGIN, 92, false), 0);
  EXPECT_EQ(engine_.m_LogicalLeftMargin, 8);
  Feed();
  EXPECT_EQ(engine_.m_LogicalLeftMargin, 100);
  Text("A");
  Feed();
  EXPECT_LT(FirstDot(Raster(0, 24)), 20);
  EXPECT_GE(FirstDot(Raster(34, 24)), 100);
}

TEST_F(EngineTest, TabsMoveToTheNextStopOrFeedPastTheMargin) {
  Run(CMD_ESCPOS_HORIZONTAL_TAB);  // default stops every 96 dots
  EXPECT_EQ(engine_.m_WorkLineIndex, 8 + 96);
  // The data byte is a column number counted from 1, with 12 dots a column: column 3 lies at 8 + 2
  // x 12 = 32. The position is already 104, and a tab does not go backward, so nothing moves and
  // nothing feeds.
  Run(CMD_SET_HORIZONTAL_TAB_MARKS, 0, 0, 0, std::string("\x03", 1));
  Run(CMD_ESCPOS_HORIZONTAL_TAB);  // the only stop (32) lies behind
  EXPECT_EQ(engine_.m_WorkLineIndex, 8 + 96);
  EXPECT_EQ(Rows(), 0u);
  Run(CMD_SET_HORIZONTAL_TAB_MARKS);  // no stop at all
  Run(CMD_ESCPOS_HORIZONTAL_TAB);
  EXPECT_EQ(engine_.m_WorkLineIndex, 8 + 96);
  EXPECT_EQ(Rows(), 0u);
  // Column 50 lies at 8 + 49 x 12 = 596, past the right margin: a feed.
  Run(CMD_SET_HORIZONTAL_TAB_MARKS, 0, 0, 0, std::string("\x32", 1));
  Text("A");
  Run(CMD_ESCPOS_HORIZONTAL_TAB);
  EXPECT_EQ(Rows(), 34u);
  EXPECT_TRUE(engine_.AtLineStart());
}

// "AB" moves the position from 8 to 32 and the cancel takes it back by 12 to 20. A second cancel
// has nothing left to remove, so "A" survives. Comparing with a lone "A" proves that the dots of
// "B" are gone too, not just the position.
TEST_F(EngineTest, CancelRemovesOnlyTheLastCharacterOnce) {
  Text("A");
  Feed();
  const std::string alone = Raster(0, 24);
  Text("AB");
  Run(CMD_CANCEL_LAST_CHAR);
  EXPECT_EQ(engine_.m_WorkLineIndex, 20);
  Run(CMD_CANCEL_LAST_CHAR);
  EXPECT_EQ(engine_.m_WorkLineIndex, 20);
  Feed();
  EXPECT_EQ(Raster(34, 24), alone);
}

// After 34 rows the page feed adds the missing 254 and sets the row count of the page back to 0.
// The next page feed therefore starts on an empty page and feeds all of its 102 rows.
TEST_F(EngineTest, PageFeedFillsThePageAndPageSizeCountsLines) {
  Text("A");
  Feed();  // 34 rows of a 288-row page
  Run(CMD_PAGE_FEED);
  EXPECT_EQ(Rows(), 288u);
  EXPECT_EQ(engine_.m_PrintedLines, 0);
  ASSERT_EQ(engine_.SetPageSize(1, 3), 0);  // 3 lines of 24 + 10
  EXPECT_EQ(engine_.m_PageLines, 102);
  Run(CMD_PAGE_FEED);
  EXPECT_EQ(Rows(), 288u + 102);
}

// A paper back request, the near-end sensor state set before it, and the events expected. An empty
// list means that the request is refused before the motor direction is touched.
struct PaperBackCase {
  int lines;
  int near_end;
  std::vector<MechanismRecorder::Event> events;
};

class PaperBackTest : public EngineTest,
                      public ::testing::WithParamInterface<PaperBackCase> {};

TEST_P(PaperBackTest, FeedsBackwardThenOneLineForward) {
  MECHANISM_STATUS st{};
  st.m_NearEndPaper = GetParam().near_end;
  mec_.SetStatus(st);
  Run(CMD_MOVE_PAPER_BACK, static_cast<uint32_t>(GetParam().lines));
  EXPECT_EQ(mec_.Events(), GetParam().events);
}

// Requests for 1 and 5 lines are refused, and so are 3 lines when the paper is near its end. An
// accepted 3 goes back 102 rows, then forward 34, a net move of 68 rows back; the direction must
// be forward again before the last feed.
INSTANTIATE_TEST_SUITE_P(
    Lines, PaperBackTest,
    ::testing::Values(
        PaperBackCase{1, 0, {}}, PaperBackCase{5, 0, {}},
        PaperBackCase{3, 1, {}},
        PaperBackCase{3,
                      0,
                      {{Kind::kDirection, 0},
                       {Kind::kRows, 3 * 34},
                       {Kind::kDirection, 1},
                       {Kind::kRows, 34}}}));

// The recorder keeps reporting 5 lines to print, so the wait can end only by its limit, with one
// sleep for each poll.
TEST_F(EngineTest, DirectionWaitsForTheLinesStillToPrintTenPollsAtMost) {
  MECHANISM_STATUS st{};
  st.m_LinesToPrint = 5;
  mec_.SetStatus(st);
  engine_.SetDirection(0);
  EXPECT_EQ(SleepCalls(), 10);
  mec_.SetStateResult(-5);  // an unreadable state turns the motor forward
  engine_.SetDirection(0);
  // Direction 0 was asked for, yet the last event is 1, because the state could not be read.
  EXPECT_EQ(mec_.Events().back(), (MechanismRecorder::Event{Kind::kDirection, 1}));
}

// The store holds two buffers, the text and the feed; the start request is not among them.
// Replayed messages pass through without being appended, otherwise a run during recording would
// make the macro grow.
TEST_F(EngineTest, MacroRunsTwiceAndNeverRecordsItself) {
  Run(CMD_MACRO_RECORD_START);
  Text("A");
  Feed();
  EXPECT_EQ(Rows(), 34u);  // recorded operations print as they arrive
  EXPECT_EQ(store_.Count(), 2u);
  // Run while still recording: the run adds nothing, nor does its request.
  Run(CMD_MACRO_EXECUTE, 1);
  EXPECT_EQ(Rows(), 2u * 34);
  EXPECT_EQ(store_.Count(), 2u);
  Run(CMD_MACRO_RECORD_STOP);
  Run(CMD_MACRO_EXECUTE, 2, 3);
  EXPECT_EQ(Rows(), 4u * 34);
  EXPECT_EQ(store_.Count(), 2u);
  // The delay follows each of the two runs, 3 tenths or 300 ms apiece. The earlier run had no
  // delay and adds nothing.
  EXPECT_EQ(SleptMs(), 2u * 300);  // the delay, in tenths of a second
  EXPECT_EQ(Raster(3 * 34, 34), Raster(0, 34));
}

// With room for one buffer, "B" is refused; the engine then empties the store and sets the error,
// so "C" is not recorded either. A partial macro is thus not left behind to be run.
TEST_F(EngineTest, MacroStoreFullStopsRecordingAndReleasesTheBuffer) {
  MemoryMacroStore small(1);
  engine_.SetMacroStore(&small);
  Run(CMD_MACRO_RECORD_START);
  Text("A");   // kept
  Text("B");   // the store is full: cleared, recording fails
  Text("C");
  EXPECT_TRUE(engine_.m_MacroError);
  EXPECT_EQ(small.Count(), 0u);
  Run(CMD_MACRO_RECORD_START);  // a new start clears the error
  Text("D");
  EXPECT_EQ(small.Count(), 1u);
  Run(CMD_MACRO_RECORD_STOP);
  // The local store is destroyed at the end of this body, before the engine, so the engine must be
  // pointed back at the fixture's store first.
  engine_.SetMacroStore(&store_);
}

TEST_F(EngineTest, MechanismTakingTenBytesACallGetsEveryByteInOrder) {
  mec_.SetWriteAnswer(10);
  std::string raw;
  // The values step by 7 and wrap at 256, so a lost or swapped block of ten would show. The first
  // byte is 0, which also proves that the length and not a terminator decides how much is sent.
  for (int i = 0; i < 1000; ++i) raw.push_back(static_cast<char>(i * 7));
  Run(CMD_PRINT_RAW, 0, 0, 0, raw);
  const std::vector<uint8_t> got = mec_.Bytes();
  EXPECT_EQ(std::string(got.begin(), got.end()), raw);
  EXPECT_EQ(mec_.WriteCalls(), 100);
  EXPECT_EQ(SleptMs(), 99u * 50);  // after every write that left bytes
}

// An answer of 0 means busy: the engine sleeps and tries the same bytes again. A negative answer
// ends that write without a sleep or a retry.
TEST_F(EngineTest, MechanismWritesStopOnARefusalOrANegativeHandle) {
  mec_.ScriptWrites({0, 0, -5});
  Text("A");
  Feed();  // busy twice, then refused: the rest of the line is dropped
  EXPECT_EQ(mec_.WriteCalls(), 3 + 1);  // the feed's write still goes out
  EXPECT_EQ(SleepCalls(), 2);
  mec_.SetWriteAnswer(-5);
  // Each empty line makes two writes, the blank band and the feed, and neither is retried: 3 x 2 =
  // 6.
  for (int i = 0; i < 3; ++i) Feed();
  EXPECT_EQ(mec_.WriteCalls(), 4 + 6);
  engine_.m_Mechanism = -1;
  Feed();
  EXPECT_EQ(mec_.WriteCalls(), 10);
}

}  // namespace
}  // namespace velqara

namespace velqara {
namespace {

using Kind = MechanismRecorder::EventKind;

// Messages to run in order, then the one engine field to check, given as a member pointer so that
// a single test body serves every setting.
struct SettingCase {
  const char* name;
  std::vector<std::vector<uint32_t>> messages;  // code, P0, P1, P2
  int CExecuter::*field;
  int want;
};

class SettingMessageTest : public EngineTest,
                           public ::testing::WithParamInterface<SettingCase> {};

// Parameters left out of a message are sent as 0. Only the final value is compared, so a case
// about a refusal first sends a value that is accepted: height 80, then 256, must leave 80.
TEST_P(SettingMessageTest, SetsOrKeepsTheSetting) {
  for (const std::vector<uint32_t>& m : GetParam().messages) {
    Run(m[0], m.size() > 1 ? m[1] : 0, m.size() > 2 ? m[2] : 0,
        m.size() > 3 ? m[3] : 0);
  }
  EXPECT_EQ(engine_.*(GetParam().field), GetParam().want);
}

// Positions count from the left margin at 8: absolute 100 gives 108, and a relative 20 after that
// gives 128. Relative 584 would reach 592, the right margin itself, and is already refused. A left
// margin of 92 lies at 100, so an area width of 200 ends at 300. A barcode width of 7 is not
// ignored but replaced by 3.
INSTANTIATE_TEST_SUITE_P(
    Messages, SettingMessageTest,
    ::testing::Values(
        SettingCase{"BarcodeMarginNeedsP0Zero",
                    {{CMD_SET_BARCODE_MARGIN, 0, 40}, {CMD_SET_BARCODE_MARGIN, 1, 80}},
                    &CExecuter::m_BarcodeLeftMargin, 40},
        SettingCase{"BarcodeHeightOneTo255",
                    {{CMD_SET_BARCODE_HEIGHT, 80}, {CMD_SET_BARCODE_HEIGHT, 256}},
                    &CExecuter::m_BarcodeHeight, 80},
        SettingCase{"BarcodeWidthFallsBackToThree",
                    {{CMD_SET_BARCODE_WIDTH, 6}, {CMD_SET_BARCODE_WIDTH, 7}},
                    &CExecuter::m_BarcodeWidth, 3},
        SettingCase{"AbsoluteColumnFromTheLeftMargin",
                    {{CMD_SET_ABSOLUTE_COLUMN_POSITION, 100}},
                    &CExecuter::m_WorkLineIndex, 108},
        SettingCase{"AbsoluteColumnOnlyForward",
                    {{CMD_SET_ABSOLUTE_COLUMN_POSITION, 100},
                     {CMD_SET_ABSOLUTE_COLUMN_POSITION, 50}},
                    &CExecuter::m_WorkLineIndex, 108},
        SettingCase{"RelativeColumnFromTheCurrentOne",
                    {{CMD_SET_RELATIVE_COLUMN_POSITION, 100},
                     {CMD_SET_RELATIVE_COLUMN_POSITION, 20}},
                    &CExecuter::m_WorkLineIndex, 128},
        SettingCase{"ColumnBeyondTheRightMarginRefused",
                    {{CMD_SET_RELATIVE_COLUMN_POSITION, 584}},
                    &CExecuter::m_WorkLineIndex, 8},
        SettingCase{"PrintingAreaWidthFromTheLeftMargin",
                    {{CMD_SET_MARGIN, LEFT_MARGIN, 92},
                     {CMD_SET_PRINTING_AREA_WIDTH, 200}},
                    &CExecuter::m_LogicalRightMargin, 300},
        SettingCase{"MarginInCharacters",
                    {{CMD_SET_MARGIN_CHAR, LEFT_MARGIN, 4}},
                    &CExecuter::m_LogicalLeftMargin, 8 + 48},
        SettingCase{"InitValuesRestoresThePhysicalMargins",
                    {{CMD_SET_MARGIN, LEFT_MARGIN, 92},
                     {CMD_SET_MARGIN, PHY_RIGHT, 500},
                     {CMD_INIT_VALUES}},
                    &CExecuter::m_LogicalRightMargin, 500},
        SettingCase{"LoadDefault",
                    {{CMD_SET_ALIGNMENT, 2}, {CMD_LOAD_DEFAULT}},
                    &CExecuter::m_Alignment, 0}),
    [](const ::testing::TestParamInfo<SettingCase>& i) {
      return std::string(i.param.name);
    });

// The recorder joins rows with no other event between them, so the text line, the empty line's row
// and the 30 fed rows show up as one entry of 65. The skipped cut leaves no entry at all, and a
// priority of 3 sends the mode 2 once more.
TEST_F(EngineTest, CutsFeedsAndPriorityReachTheMechanism) {
  Run(CMD_PAPER_CUT, 0, 5);
  Run(CMD_PAPER_CUT, 1);
  Run(CMD_PAPER_CUT, 2);  // no such cut
  Text("A");
  Run(CMD_FEED_AND_PARTIAL_PAPER_CUT, 30);  // mid-line: skipped
  Feed();
  Run(CMD_FEED_AND_PARTIAL_PAPER_CUT, 30);  // the empty line's row, 30 more
  Run(CMD_SET_PRINTER_PRIORITY, 0x12);  // low bits 2
  Run(CMD_SET_PRINTER_PRIORITY, 3);     // keeps 2
  Run(CMD_SET_PNES_BEHAVIOR, 4);
  const std::vector<MechanismRecorder::Event> want = {
      {Kind::kPartialCut, 5}, {Kind::kFullCut, 0},    {Kind::kRows, 34 + 1 + 30},
      {Kind::kPartialCut, 0}, {Kind::kControlMode, 2}, {Kind::kControlMode, 2},
      {Kind::kNearEndConfig, 4}};
  EXPECT_EQ(mec_.Events(), want);
}

// The totals add up step by step: the text line is 24 rows and the reduced feed 100 - 58 = 42,
// which makes 66. The empty line takes no such reduction and brings 166, the skip 173, and the
// last request 179.
TEST_F(EngineTest, PrintAndFeedWithOffsetTakesTheLineAndSpacingOff) {
  Text("A");
  Run(CMD_PRINT_AND_FEED, 100, 0, 1);  // 100 - (2 x 24 + 10)
  EXPECT_EQ(Rows(), 24u + 42);
  Run(CMD_PRINT_AND_FEED, 203, 0, 1);  // an empty line: 203 x 100 / 203
  EXPECT_EQ(Rows(), 24u + 42 + 100);
  Run(CMD_LINE_SKIP, 7);  // no line printed
  EXPECT_EQ(Rows(), 24u + 42 + 100 + 7);
  Run(CMD_PRINT_AND_FEED, 5, 1);  // print set: the empty line's one row
  EXPECT_EQ(Rows(), 24u + 42 + 100 + 7 + 1 + 5);
}

}  // namespace
}  // namespace velqara
