/*
 * Exercises a table of thirty report slots, where a slot holds a 23-byte name, a programmed flag
 * and a counter. Slots are programmed, cleared and counted through the table and read back through
 * GetRG, so the checks see the stored bytes themselves. Name and counter are independent: neither
 * programming nor unprogramming a slot moves its counter. The last tests save the table as text
 * with '|' after each field and load it into a second object.
 */
#include "fiscaldata/relatorio_gerencial.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fiscaldata/fd_record.h"

namespace {

using velqara::test::PartReader;
using velqara::test::RoundTrip;
using velqara::test::SavedPart;

// A stored name has no terminator when it is full, so names are compared as exactly 23 bytes.
const char kSpaces[] = "                       ";  // 23
const char kZeros[23] = {};

TEST(RelatorioGerencialTest, FreshTableHasThirtyUnprogrammedTypes) {
  BaseRelatorioGerencial table;
  // Still 30 with no slot programmed: the call gives the number of slots, not of programmed ones.
  EXPECT_EQ(30, table.GetNumeroRGProgramados());
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(0, table.CheckRelGerencialProgramada(i));
    EXPECT_EQ(0, std::memcmp(table.GetRG(i)->GetNome(), kSpaces, 23));
    EXPECT_EQ(0, table.GetContador(i));
  }
  EXPECT_EQ(nullptr, table.GetRG(30));
  EXPECT_EQ(nullptr, table.GetRG(-1));
}

TEST(RelatorioGerencialTest, ProgrammingCutsTheNameAndKeepsTheCounter) {
  BaseRelatorioGerencial table;
  table.SetContador(4, 17);
  table.ProgramaRelGerencial(4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 30);
  EXPECT_EQ(1, table.CheckRelGerencialProgramada(4));
  // W is the 23rd letter; the size passed was 30, so seven characters are dropped.
  EXPECT_EQ(0, std::memcmp(table.GetRG(4)->GetNome(), "ABCDEFGHIJKLMNOPQRSTUVW", 23));
  EXPECT_EQ(17, table.GetContador(4));

  table.ProgramaRelGerencial(5, "Sangria", 7);
  EXPECT_EQ(std::string("Sangria"), std::string(table.GetRG(5)->GetNome(), 7));
  EXPECT_EQ('\0', table.GetRG(5)->GetNome()[7]);

  // Unprogramming leaves 23 zero bytes and the counter.
  EXPECT_EQ(1, table.DesProgramaRelGerencial(4));
  EXPECT_EQ(0, table.CheckRelGerencialProgramada(4));
  EXPECT_EQ(0, std::memcmp(table.GetRG(4)->GetNome(), kZeros, 23));
  EXPECT_EQ(17, table.GetContador(4));
}

TEST(RelatorioGerencialTest, BadIndexOrSizeChangesNothing) {
  BaseRelatorioGerencial table;
  // Copied before the first call, so that the memcmp at the end catches a stray write in any slot.
  BaseRelatorioGerencial before = table;
  EXPECT_EQ(0, table.CheckProgramaRG(30, "X", 1));
  EXPECT_EQ(0, table.CheckProgramaRG(0, "X", 0));
  EXPECT_EQ(1, table.CheckProgramaRG(29, "X", 1));
  table.ProgramaRelGerencial(30, "X", 1);
  table.ProgramaRelGerencial(-1, "X", 1);
  table.ProgramaRelGerencial(0, "X", 0);
  table.DesProgramaRelGerencial(30);
  EXPECT_EQ(0, table.IncrementaContador(30));
  EXPECT_EQ(0, table.SetContador(-1, 5));
  EXPECT_EQ(0, std::memcmp(&before, &table, sizeof(table)));
}

TEST(RelatorioGerencialTest, CounterWrapsTo1After9999AndZeroesAll) {
  BaseRelatorioGerencial table;
  table.SetContador(0, 9998);
  EXPECT_EQ(9999, table.IncrementaContador(0));
  EXPECT_EQ(1, table.IncrementaContador(0));
  table.SetContador(29, 8);
  EXPECT_EQ(1, table.ZeraContadores());
  EXPECT_EQ(0, table.GetContador(0));
  EXPECT_EQ(0, table.GetContador(29));
}

TEST(RelatorioGerencialTest, SnapshotRoundTrip) {
  BaseRelatorioGerencial table;
  table.ProgramaRelGerencial(0, "Par\xE2metros Programados", 22);
  table.SetContador(0, 3);
  table.ProgramaRelGerencial(1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26);
  // Slot 0 has a 22-character name and slot 1 a cut one that fills the 23 bytes; both must come
  // back byte for byte.
  table.DesProgramaRelGerencial(2);

  std::string text = SavedPart(table);
  EXPECT_EQ(0, text.compare(0, 45, "12|1|30|14|1|Par\xE2metros Programados|1|3|14|1|"));
  BaseRelatorioGerencial loaded;
  ASSERT_EQ(1, RoundTrip(table, &loaded));
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(0, std::memcmp(table.GetRG(i)->GetNome(), loaded.GetRG(i)->GetNome(), 23)) << i;
    EXPECT_EQ(table.CheckRelGerencialProgramada(i), loaded.CheckRelGerencialProgramada(i)) << i;
    EXPECT_EQ(table.GetContador(i), loaded.GetContador(i)) << i;
  }
}

TEST(RelatorioGerencialTest, LoadChecksOnlyTheTableIdentifier) {
  BaseRelatorioGerencial table;
  PartReader wrong("14|1|30|");
  EXPECT_EQ(0, table.Load(wrong.record()));

  // A type part with another identifier is passed over without failing.
  PartReader damaged("12|1|30|15|1|X|1|2|");
  // Load returns 1 although the type part starts with 15 instead of 14 and 29 types are absent: a
  // caller can't take 1 as proof that the types were read.
  EXPECT_EQ(1, table.Load(damaged.record()));
  RelatorioGerencial rg;
  PartReader wrong_type("12|1|X|1|2|");
  EXPECT_EQ(0, rg.Load(wrong_type.record()));
  EXPECT_EQ(0, std::memcmp(rg.GetNome(), kSpaces, 23));
}

}  // namespace
