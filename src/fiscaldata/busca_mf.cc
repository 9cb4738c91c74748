#include "fiscaldata/busca_mf.h"

#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "platform/services/firmware_services.h"

namespace {

// "yyyymmdd" and a terminator, with room to spare.
const int kDateTextSize = 16;

// The work register and the register count of one search.
class ZWalker {
 public:
  explicit ZWalker(velqara::ZReductionSource* source) : source_(source) {
    count_ = source->Count();
    if (count_ < 0) count_ = 0;
  }

  int count() const { return count_; }
  const MFReducaoZ& reg() const { return reg_; }

  // Loads register `index`; a missing number leaves the work register as
  // it was.
  void Load(int64_t index) {
    if (index >= 0 && index < count_) source_->Load(&reg_, static_cast<int>(index));
  }

  // Loads register `index` and writes its Z date into `text`; a missing
  // number leaves the text unchanged.
  void Date(int index, char* text) {
    if (index < 0 || index >= count_) return;
    source_->Load(&reg_, index);
    reg_.Get_timeReducaoZ().timeStamp.ToStrDate("yyyymmdd", text);
  }

  // Loads register `index` (0 to count - 1) and writes its Z date and its
  // movement date.
  void Dates(int index, char* z_date, char* movement) {
    source_->Load(&reg_, index);
    reg_.Get_timeReducaoZ().timeStamp.ToStrDate("yyyymmdd", z_date);
    reg_.Get_dataMovimento().timeStamp.ToStrDate("yyyymmdd", movement);
  }

 private:
  velqara::ZReductionSource* source_;
  MFReducaoZ reg_;
  int count_;
};

void Store(int* out, int value) {
  if (out != nullptr) *out = value;
}

}  // namespace

int BuscaMF::Init(int /*iface*/) { return 0; }

bool BuscaMF::UserCancelled() const { return IsUserCancelled(m_Interface) != 0; }

int BuscaMF::SearchCRZ(velqara::ZReductionSource* source, int CRZIni, int CRZFim,
                       int* indexini2, int* indexfim2) {
  if (source == nullptr) return Cancelled();
  ZWalker walker(source);
  const int64_t n = walker.count();

  // Register i holds CRZ i + 1 or less: start at the register the CRZ would
  // have and walk forward while the CRZ is below the one wanted.
  int64_t s = static_cast<int64_t>(CRZIni) - 1;
  walker.Load(s);
  while (walker.reg().Get_CRZ() < CRZIni && s >= 0 && s < n) {
    if (UserCancelled()) return Cancelled();
    ++s;
    walker.Load(s);
  }
  int64_t e = static_cast<int64_t>(CRZFim) - 1;
  walker.Load(e);
  while (walker.reg().Get_CRZ() < CRZFim && e >= 0 && e < n) {
    if (UserCancelled()) return Cancelled();
    ++e;
    walker.Load(e);
  }

  if (s < 0) s = 0;
  if (e >= n) e = n - 1;
  if (s >= n || e < 0) s = e = -1;
  Store(indexini2, static_cast<int>(s));
  Store(indexfim2, static_cast<int>(e));
  return 1;
}

int BuscaMF::SearchDate(velqara::ZReductionSource* source, const char* DataIni,
                        const char* DataFim, int* indexini2, int* indexfim2) {
  if (source == nullptr) return Cancelled();
  if (DataIni == nullptr) DataIni = "";
  if (DataFim == nullptr) DataFim = "";
  ZWalker walker(source);
  const int n = walker.count();
  if (n == 0) {
    // An empty fiscal memory holds no register of any date.
    Store(indexini2, -99);
    Store(indexfim2, -99);
    return 1;
  }
  int low = 0;
  int up = 0;
  char probe[kDateTextSize] = "";
  char prev[kDateTextSize] = "";
  char next[kDateTextSize] = "";

  // First register: a binary search for DataIni...
  int lo = 0;
  int hi = n - 1;
  int mid = (lo + hi) / 2;
  while (strcmp(probe, DataIni) != 0 && lo <= hi) {
    if (UserCancelled()) return Cancelled();
    walker.Date(mid, probe);
    const int c = strcmp(DataIni, probe);
    if (c > 0) {
      lo = mid + 1;
      low = lo;
    } else if (c < 0) {
      hi = mid - 1;
      low = lo;
    } else {
      low = mid;
      break;
    }
    mid = (lo + hi) / 2;
  }
  // ...then back to the first register of that date.
  if (mid > 0 && mid < n) walker.Date(mid - 1, prev);
  while (strcmp(DataIni, probe) >= 0 && strcmp(DataIni, prev) <= 0 && mid > 0) {
    if (UserCancelled()) return Cancelled();
    memcpy(probe, prev, sizeof(probe));
    --mid;
    low = mid;
    walker.Date(mid - 1, prev);
  }

  // Last register: a binary search for DataFim...
  lo = 0;
  hi = n - 1;
  mid = (lo + hi) / 2;
  probe[0] = '\0';
  while (strcmp(probe, DataFim) != 0 && lo <= hi) {
    if (UserCancelled()) return Cancelled();
    walker.Date(mid, probe);
    const int c = strcmp(DataFim, probe);
    if (c > 0) {
      if (lo == hi) break;
      lo = mid + 1;
      up = lo;
    } else if (c < 0) {
      hi = mid - 1;
      up = hi;
    } else {
      up = mid;
      break;
    }
    mid = (lo + hi) / 2;
  }
  // ...then forward to the last register of that date.
  if (mid < n - 1) walker.Date(mid + 1, next);
  while (strcmp(DataFim, probe) >= 0 && strcmp(DataFim, next) >= 0 && mid < n) {
    if (UserCancelled()) return Cancelled();
    memcpy(probe, next, sizeof(probe));
    ++mid;
    up = mid;
    walker.Date(mid + 1, next);
  }

  if (low < 0) low = 0;
  if (up >= n) up = n - 1;
  if (up < low) up = low;

  // The range is empty when its ends fall outside the dates asked for.
  bool outside;
  if (up == low) {
    walker.Date(low, probe);
    outside = strcmp(probe, DataIni) < 0 || strcmp(probe, DataFim) > 0;
  } else {
    char first[kDateTextSize] = "";
    char last[kDateTextSize] = "";
    walker.Date(low, first);
    walker.Date(up, last);
    outside = strcmp(first, DataIni) < 0 || strcmp(last, DataFim) > 0;
  }
  if (outside) low = up = -99;
  Store(indexini2, low);
  Store(indexfim2, up);
  return 1;
}

int BuscaMF::SearchZOrMovementDate(velqara::ZReductionSource* source, const char* DataIni,
                                   const char* DataFim, int* indexini2, int* indexfim2) {
  if (source == nullptr) return Cancelled();
  const std::string from = DataIni != nullptr ? DataIni : "";
  const std::string to = DataFim != nullptr ? DataFim : "";
  ZWalker walker(source);
  char z_text[kDateTextSize] = "", movement_text[kDateTextSize] = "";
  std::string z_date, movement;
  auto load = [&](int index) {
    walker.Dates(index, z_text, movement_text);
    z_date = z_text;
    movement = movement_text;
  };

  // A register's movement never follows its Z, and both dates rise from
  // register to register: every register of the range lies at or after the
  // first whose Z date reaches the range...
  int lo = 0, hi = walker.count();
  while (lo < hi) {
    if (UserCancelled()) return Cancelled();
    const int mid = lo + (hi - lo) / 2;
    load(mid);
    if (z_date < from) lo = mid + 1; else hi = mid;
  }
  int first = lo;
  // ...and at or before the last whose movement date is not past it.
  lo = 0, hi = walker.count();
  while (lo < hi) {
    if (UserCancelled()) return Cancelled();
    const int mid = lo + (hi - lo) / 2;
    load(mid);
    if (movement <= to) lo = mid + 1; else hi = mid;
  }
  int last = lo - 1;
  // Between the two, only a register whose movement lies before the range
  // and whose Z was made after it lies outside: none is kept at either end.
  for (int* end : {&first, &last}) {
    while (first <= last) {
      if (UserCancelled()) return Cancelled();
      load(*end);
      if ((z_date >= from && z_date <= to) || (movement >= from && movement <= to)) break;
      *end += end == &first ? 1 : -1;
    }
  }
  if (first > last) first = last = -99;
  Store(indexini2, first);
  Store(indexfim2, last);
  return 1;
}
