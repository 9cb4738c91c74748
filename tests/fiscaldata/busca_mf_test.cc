#include "fiscaldata/busca_mf.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "firmware/executor_locks.h"
#include "foundation/clock.h"
#include "platform/host/host_env.h"
#include "platform/scoped_firmware_services.h"
#include "platform/services/firmware_services.h"
#include "storage/register_text_fixture.h"

namespace {

// A moment at noon of a "yyyymmdd" date.
RtcAbsoluteTime Noon(const std::string& date) {
  RtcAbsoluteTime t;
  t.Set(std::stoi(date.substr(6, 2)), std::stoi(date.substr(4, 2)),
        std::stoi(date.substr(0, 4)), 12, 0, 0);
  return t;
}

// A controller-shaped fiscal memory held in a vector: register i has the
// CRZ and Z date given, and the movement date when one is given.
class FakeZMemory {
 public:
  struct Entry {
    int crz;
    std::string date;
    std::string movement = "";
  };
  explicit FakeZMemory(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  int ReducaoZ_MFGetRegistersCount() { return static_cast<int>(entries_.size()); }
  int ReducaoZ_MFLoad(MFReducaoZ* reg, int index) {
    ++loads;
    if (index < 0 || index >= static_cast<int>(entries_.size())) return 1;
    reg->Set_RegIndex(index);
    reg->Set_CRZ(entries_[index].crz);
    reg->Set_timeReducaoZ(Noon(entries_[index].date), 0);
    const std::string& movement = entries_[index].movement;
    reg->Set_dataMovimento(movement.empty() ? RtcAbsoluteTime() : Noon(movement), 0);
    return 0;
  }
  int loads = 0;

 private:
  std::vector<FakeZMemory::Entry> entries_;
};

FakeZMemory WithCRZ1To10() {
  std::vector<FakeZMemory::Entry> entries;
  for (int i = 0; i < 10; ++i) entries.push_back({i + 1, "20140101"});
  return FakeZMemory(entries);
}

FakeZMemory WithDates(const std::vector<std::string>& dates) {
  std::vector<FakeZMemory::Entry> entries;
  for (size_t i = 0; i < dates.size(); ++i) entries.push_back({static_cast<int>(i) + 1, dates[i]});
  return FakeZMemory(entries);
}

// The controller's Z-register pair over the fiscal-memory store.
class StoreZController {
 public:
  explicit StoreZController(velqara::RegisterStore* store) : store_(store) {}
  int ReducaoZ_MFGetRegistersCount() { return store_->manager()->GetFolderInfo(MFREDUCOESZ); }
  int ReducaoZ_MFLoad(MFReducaoZ* reg, int index) { return store_->Load(reg, index); }

 private:
  velqara::RegisterStore* store_;
};

struct RangeCase {
  int ini;
  int fim;
  int first;
  int last;
};

TEST(BuscaMFTest, CRZRanges) {
  FakeZMemory memory = WithCRZ1To10();
  const RangeCase cases[] = {
      {3, 5, 2, 4}, {8, 15, 7, 9}, {12, 15, -1, -1}, {0, 2, 0, 1}, {1, 10, 0, 9}, {10, 10, 9, 9},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ini) + "-" + std::to_string(c.fim));
    BuscaMF search;
    int first = 77, last = 77;
    EXPECT_EQ(search.BuscaMFCRZ(&memory, c.ini, c.fim, &first, &last), 1);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

TEST(BuscaMFTest, CancelOnTheSearchingInterfaceStopsTheSearch) {
  velqara_test::ScopedFirmwareServices services;
  // The CRZ search has to walk forward here (its first guesses fall short),
  // and the date search probes before every load: both poll the cancel.
  FakeZMemory memory({{1, "20140101"}, {1, "20140101"}, {1, "20140101"},
                      {2, "20140102"}, {3, "20140103"}});
  services->executor_locks = &ExecutorLocks();  // the firmware's flags: the library's never rise
  SetUserCancel(1);
  BuscaMF on_interface_1(1);
  int first = 77, last = 77;
  EXPECT_EQ(on_interface_1.BuscaMFCRZ(&memory, 2, 3, &first, &last), -1);
  EXPECT_EQ(memory.loads, 1);  // the first guess, then the cancel
  EXPECT_EQ(on_interface_1.BuscaMFData(&memory, "20140102", "20140103", &first, &last), -1);
  EXPECT_EQ(memory.loads, 1);
  EXPECT_EQ(first, 77);
  EXPECT_EQ(last, 77);

  // Another interface's request, or no interface at all, does not stop it.
  BuscaMF on_interface_0(0);
  EXPECT_EQ(on_interface_0.BuscaMFCRZ(&memory, 2, 3, &first, &last), 1);
  BuscaMF without_interface;
  EXPECT_EQ(without_interface.BuscaMFData(&memory, "20140102", "20140103", &first, &last), 1);
  ClearUserCancel(1);
  services->executor_locks = nullptr;
  EXPECT_EQ(on_interface_1.BuscaMFCRZ(&memory, 2, 3, &first, &last), 1);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 4);
}

TEST(BuscaMFTest, CRZRangeAfterGapsInTheCounter) {
  // Registers whose CRZ runs behind their number (a CRZ 0 kept twice).
  FakeZMemory memory({{1, "20140101"}, {1, "20140101"}, {2, "20140102"}, {3, "20140103"}});
  BuscaMF search;
  int first = 0, last = 0;
  EXPECT_EQ(search.BuscaMFCRZ(&memory, 2, 3, &first, &last), 1);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 3);
}

struct DateCase {
  const char* ini;
  const char* fim;
  int first;
  int last;
};

// Each case's range through `search` (one BuscaMF each): 1 and its ends.
template <size_t N, class Search>
void ExpectRanges(const DateCase (&cases)[N], Search search) {
  for (const DateCase& c : cases) {
    SCOPED_TRACE(std::string(c.ini) + "-" + c.fim);
    BuscaMF busca;
    int first = 77, last = 77;
    EXPECT_EQ(search(&busca, c, &first, &last), 1);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

TEST(BuscaMFTest, DateRanges) {
  FakeZMemory memory = WithDates({"20140101", "20140102", "20140102", "20140105"});
  const DateCase cases[] = {
      {"20140102", "20140102", 1, 2},     {"20140103", "20140104", -99, -99},
      {"20131201", "20140101", 0, 0},     {"20140102", "20141231", 1, 3},
      {"20150101", "20151231", -99, -99}, {"20130101", "20131231", -99, -99},
      {"20140105", "20140101", -99, -99}, {"20000101", "20991231", 0, 3},
  };
  ExpectRanges(cases, [&memory](BuscaMF* search, const DateCase& c, int* first, int* last) {
    return search->BuscaMFData(&memory, c.ini, c.fim, first, last);
  });
}

// The downloads' search: a Z counts in a range when it was made in it or
// closes a movement of it. Here a Z made after midnight, one made days
// later, and one whose movement and making lie on either side of April.
TEST(BuscaMFTest, ZOrMovementDateRanges) {
  FakeZMemory memory({{1, "20261230"},
                      {2, "20270101", "20261231"},
                      {3, "20270101"},
                      {4, "20270205", "20270131"},
                      {5, "20270501", "20270301"},
                      {6, "20270502"}});
  const DateCase cases[] = {
      {"20261201", "20261231", 0, 1},     {"20270101", "20270131", 1, 3},
      {"20261231", "20261231", 1, 1},     {"20270201", "20270228", 3, 3},
      {"20270102", "20270130", -99, -99}, {"20270401", "20270430", -99, -99},
      {"20270301", "20270331", 4, 4},     {"20270501", "20270531", 4, 5},
      {"20000101", "20991231", 0, 5},     {"20270601", "20991231", -99, -99},
      {"20000101", "20261229", -99, -99}, {"20270131", "20270101", -99, -99},
  };
  ExpectRanges(cases, [&memory](BuscaMF* search, const DateCase& c, int* first, int* last) {
    return search->FindByZOrMovementDate(&memory, c.ini, c.fim, first, last);
  });
  // The printed readings' search keeps to the day the Z was made.
  BuscaMF search;
  int first = 77, last = 77;
  EXPECT_EQ(search.BuscaMFData(&memory, "20261201", "20261231", &first, &last), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);

  FakeZMemory empty({});
  EXPECT_EQ(search.FindByZOrMovementDate(&empty, "20000101", "20991231", &first, &last), 1);
  EXPECT_EQ(first, -99);
  EXPECT_EQ(last, -99);
  BuscaMF cancelled(1);
  velqara_test::ScopedFirmwareServices services;
  services->executor_locks = &ExecutorLocks();
  SetUserCancel(1);
  EXPECT_EQ(cancelled.FindByZOrMovementDate(&memory, "20270101", "20270131", &first, &last), -1);
  ClearUserCancel(1);
  services->executor_locks = nullptr;
}

TEST(BuscaMFTest, DateRangesOverRepeatedFirstDate) {
  FakeZMemory memory = WithDates({"20140101", "20140101", "20140103"});
  for (const char* ini : {"20131201", "20140101"}) {
    SCOPED_TRACE(ini);
    BuscaMF search;
    int first = 77, last = 77;
    EXPECT_EQ(search.BuscaMFData(&memory, ini, "20140101", &first, &last), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
  }
}

TEST(BuscaMFTest, EmptyMemoryHasNoRange) {
  FakeZMemory memory({});
  BuscaMF search;
  int first = 77, last = 77;
  EXPECT_EQ(search.BuscaMFCRZ(&memory, 1, 5, &first, &last), 1);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, -1);
  // Even a range that takes in 1970, the date of a register never loaded.
  for (const char* ini : {"20140101", "19700101", ""}) {
    SCOPED_TRACE(ini);
    first = last = 77;
    EXPECT_EQ(search.BuscaMFData(&memory, ini, "20991231", &first, &last), 1);
    EXPECT_EQ(first, -99);
    EXPECT_EQ(last, -99);
  }
}

TEST(BuscaMFTest, ExtremeCountersAreNoRange) {
  FakeZMemory memory = WithCRZ1To10();
  BuscaMF search;
  int first = 77, last = 77;
  EXPECT_EQ(search.BuscaMFCRZ(&memory, -2147483647 - 1, 2147483647, &first, &last), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 9);
  EXPECT_EQ(search.BuscaMFCRZ(&memory, 2147483647, 2147483647, &first, &last), 1);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, -1);
  EXPECT_EQ(search.Init(1), 0);
}

// Against a plain scan: the first and last register whose date lies in the
// range, on registers whose dates never decrease.
TEST(BuscaMFTest, DateSearchesMatchAScanOverNonDecreasingDates) {
  uint32_t seed = 20140101;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  auto day = [](uint32_t d) {
    char text[16];
    snprintf(text, sizeof(text), "201401%02u", d + 1);
    return std::string(text);
  };
  for (int round = 0; round < 3000; ++round) {
    const uint32_t n = next(24);
    std::vector<std::string> dates;
    uint32_t d = next(3);
    for (uint32_t i = 0; i < n; ++i) {
      d += next(3) == 0 ? 1 + next(3) : 0;
      if (d > 27) d = 27;
      dates.push_back(day(d));
    }
    const std::string ini = day(next(30));
    const std::string fim = next(8) == 0 ? ini : day(next(30));
    int want_first = -99, want_last = -99;
    for (uint32_t i = 0; i < n; ++i) {
      if (dates[i] >= ini && dates[i] <= fim) {
        if (want_first == -99) want_first = static_cast<int>(i);
        want_last = static_cast<int>(i);
      }
    }
    FakeZMemory memory = WithDates(dates);
    BuscaMF search;
    int first = 77, last = 77;
    ASSERT_EQ(search.BuscaMFData(&memory, ini.c_str(), fim.c_str(), &first, &last), 1);
    std::string all;
    for (const std::string& date : dates) all += date.substr(6) + " ";
    ASSERT_EQ(first, want_first) << ini << "-" << fim << " over " << all;
    ASSERT_EQ(last, want_last) << ini << "-" << fim << " over " << all;

    // The downloads' search over the same Zs, each closing a movement of
    // its own day or of up to two days before (never before the one
    // before it): the first and last Z made in the range or closing a
    // movement of it.
    std::vector<FakeZMemory::Entry> entries;
    uint32_t movement = 0;
    want_first = want_last = -99;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t made = static_cast<uint32_t>(atoi(dates[i].substr(6).c_str())) - 1;
      const uint32_t back = next(3);
      if (made >= back && made - back > movement) movement = made - back;
      entries.push_back({static_cast<int>(i) + 1, dates[i], day(movement)});
      if ((dates[i] >= ini && dates[i] <= fim) || (day(movement) >= ini && day(movement) <= fim)) {
        if (want_first == -99) want_first = static_cast<int>(i);
        want_last = static_cast<int>(i);
      }
    }
    FakeZMemory closing(entries);
    ASSERT_EQ(search.FindByZOrMovementDate(&closing, ini.c_str(), fim.c_str(), &first, &last), 1);
    ASSERT_EQ(first, want_first) << ini << "-" << fim << " over " << all;
    ASSERT_EQ(last, want_last) << ini << "-" << fim << " over " << all;
  }
}

TEST(BuscaMFTest, SearchesReadTheRegistersOfTheStore) {
  velqara::ScopedFixedClock clock(1400000000);
  velqara::RegisterStore store;
  ASSERT_TRUE(store.ready());
  const char* dates[] = {"20140101", "20140102", "20140102", "20140105"};
  for (int i = 0; i < 4; ++i) {
    MFReducaoZ z;
    z.Init();
    z.Set_CRZ(i + 1);
    z.Set_timeReducaoZ(Noon(dates[i]), 0);
    ASSERT_EQ(store.Store(&z), 1);
  }
  StoreZController controller(&store);
  BuscaMF search;
  int first = 77, last = 77;
  EXPECT_EQ(search.BuscaMFData(&controller, "20140102", "20140102", &first, &last), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(search.BuscaMFCRZ(&controller, 2, 9, &first, &last), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(search.BuscaMFData(&controller, "20140103", "20140104", &first, &last), 1);
  EXPECT_EQ(first, -99);
  EXPECT_EQ(last, -99);
}

TEST(BuscaMFTest, RegistersPast2038AreFoundByCrzAndByDateWithTheirTimes) {
  // The store keeps each Z's time as written, up to the type's last day:
  // the printer's searches and loads see them, none as 1970.
  velqara::ScopedFixedClock clock(18, 1, 2038, 9, 0, 0);
  velqara::RegisterStore store;
  ASSERT_TRUE(store.ready());
  const struct {
    int d, mo, y, h, mi, s;
    const char* date;
  } zs[] = {{18, 1, 2038, 22, 10, 0, "20380118"},
            {19, 1, 2038, 3, 14, 8, "20380119"},
            {1, 2, 2038, 21, 0, 0, "20380201"},
            {31, 12, 2099, 23, 59, 59, "20991231"}};
  std::vector<uint32_t> times;
  for (int i = 0; i < 4; ++i) {
    RtcAbsoluteTime t;
    ASSERT_EQ(1, t.Set(zs[i].d, zs[i].mo, zs[i].y, zs[i].h, zs[i].mi, zs[i].s));
    times.push_back(t.Seconds());
    MFReducaoZ z;
    z.Init();
    z.Set_CRZ(i + 1);
    z.Set_timeReducaoZ(t, 0);
    z.Set_timeStampInicioEmissao(t, 0);
    ASSERT_EQ(store.Store(&z), 1);
  }
  for (int i = 0; i < 4; ++i) {
    MFReducaoZ back;
    back.Init();
    ASSERT_EQ(0, store.Load(&back, i));
    EXPECT_EQ(i + 1, back.Get_CRZ());
    EXPECT_EQ(times[i], back.Get_timeReducaoZ().timeStamp.Seconds()) << zs[i].date;
    EXPECT_EQ(times[i], back.Get_timeStampInicioEmissao().timeStamp.Seconds()) << zs[i].date;
  }
  StoreZController controller(&store);
  BuscaMF search;
  int first = 77, last = 77;
  EXPECT_EQ(search.BuscaMFData(&controller, "20380101", "20380131", &first, &last), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(search.BuscaMFData(&controller, "20380119", "20380201", &first, &last), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(search.BuscaMFData(&controller, "20991231", "20991231", &first, &last), 1);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(search.BuscaMFCRZ(&controller, 2, 3, &first, &last), 1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
}

TEST(BuscaMFTest, UnreadableRegistersNeverStopTheSearch) {
  velqara::ScopedFixedClock clock(1400000000);
  velqara::RegisterStore store;
  ASSERT_TRUE(store.ready());
  for (int i = 0; i < 6; ++i) {
    MFReducaoZ z;
    z.Init();
    z.Set_CRZ(i + 1);
    z.Set_timeReducaoZ(Noon("2014010" + std::to_string(i + 1)), 0);
    ASSERT_EQ(store.Store(&z), 1);
  }
  // Registers 2 and 5 do not inflate.
  ASSERT_TRUE(store.fs()->AddFile("/flash/mfreducoesz/0002", "garbage"));
  ASSERT_TRUE(store.fs()->AddFile("/flash/mfreducoesz/0005", "garbage"));
  StoreZController controller(&store);
  BuscaMF search;
  int first = 77, last = 77;
  EXPECT_EQ(search.BuscaMFCRZ(&controller, 1, 6, &first, &last), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 5);
  EXPECT_EQ(search.BuscaMFData(&controller, "20140101", "20141231", &first, &last), 1);
  EXPECT_GE(first, 0);
  EXPECT_LE(last, 5);
}

}  // namespace
