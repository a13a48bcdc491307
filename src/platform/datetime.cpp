// The platform's date-time: day numbers by the proleptic Gregorian calendar
// counted from 30.12.1899, times as fractions of a day, and the date-time
// formatting and reading routines.
#include "platform/datetime.h"

#include <cmath>
#include <ctime>

#include "platform/exceptions.h"

namespace p3 {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMinDay = -693593;   // 01.01.0001
constexpr int64_t kMaxDay = 2958465;   // 31.12.9999
constexpr int64_t kDay1970 = 25569;    // 01.01.1970

// Days from 01.01.1970 of a Gregorian date (any year).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last in its year.
  y -= m <= 2;
  // Division in C++ truncates towards zero; taking 399 off a negative year first makes it round
  // down, so that yoe stays in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Days before the month in a March-based year: March gives 2 / 5 = 0, April 155 / 5 = 31, May
  // 308 / 5 = 61.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 moves the origin from 1 March of year 0 to
  // 01.01.1970. That date has era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same March-based 400-year eras.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // The three terms take out the leap days before dividing by 365. The last matters only for day
  // 146096, the final leap day of an era, which would otherwise come out as year 400 instead of
  // 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  // January and February get back the year that the March-based count took from them.
  y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

// Splits a date-time into its day number and the milliseconds of the day,
// after rounding to the millisecond. False outside years 1..9999 or for NaN.
bool Split(TDateTime dt, int64_t& day, int64_t& ms) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused. The
  // extra day on either side lets in times on the first day, such as -693593.75; the exact limits
  // are tested after rounding.
  if (!(dt >= double(kMinDay) - 1 && dt <= double(kMaxDay) + 1)) return false;
  // Rounding the whole value once lets a carry reach the day number. For -1.25 the total is
  // -108000000, which gives day -1 and, from the absolute value, 21600000 ms, that is 06:00.
  int64_t total = std::llround(dt * double(kMsPerDay));
  day = total / kMsPerDay;  // towards zero: the date part is Trunc
  ms = (total < 0 ? -total : total) % kMsPerDay;
  // Tested again because rounding may have carried the last instant of 31.12.9999 into the next
  // day.
  return day >= kMinDay && day <= kMaxDay;
}

const char* const kShortMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonth[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDay[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDay[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Appends v in decimal with at least the given number of digits: 7 with two gives "07", 123 with
// two stays "123". A minus sign is not counted in the width.
void Num(std::string& out, int v, int digits) {
  char buf[12];
  int n = 0;
  unsigned u = unsigned(v < 0 ? -v : v);
  do {
    buf[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) out += '-';
  for (int i = n; i < digits; ++i) out += '0';
  while (n) out += buf[--n];
}

char Up(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Only s is put in upper case, so what must already be upper case. The position must not lie
// beyond the end of s, or the unsigned subtraction wraps round.
bool StartsNoCase(std::string_view s, size_t at, std::string_view what) {
  if (s.size() - at < what.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (Up(s[at + i]) != what[i]) return false;
  return true;
}

// The zeros are also the result for a value that cannot be decoded. Real dates have mo, d and dow
// from 1 up, so the formatter tests mo and dow for 0 before it looks up a name.
struct Parts {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, dow = 0;
  bool timeZero = true;
};

Parts Decode(TDateTime dt) {
  Parts p;
  int64_t day, ms;
  if (!Split(dt, day, ms)) return p;
  CivilFromDays(day - kDay1970, p.y, p.mo, p.d);
  p.h = int(ms / 3600000);
  p.mi = int(ms / 60000 % 60);
  p.s = int(ms / 1000 % 60);
  p.ms = int(ms % 1000);
  p.timeZero = ms == 0;
  int64_t w = (day + 6) % 7;  // 30.12.1899 was a Saturday (7)
  // The remainder takes the sign of the dividend, so days before 24.12.1899 need the correction:
  // day -7 gives -1, then 6, and so Saturday (7).
  if (w < 0) w += 7;
  p.dow = int(w) + 1;
  return p;
}

void FormatInto(std::string& out, std::string_view f, const Parts& p, int depth);

void AppendHour(std::string& out, const Parts& p, bool twelve, int digits) {
  int h = p.h;
  if (twelve) {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    h %= 12;
    if (h == 0) h = 12;
  }
  Num(out, h, digits);
}

void FormatInto(std::string& out, std::string_view f, const Parts& p, int depth) {
  if (depth > 2) return;  // a nested c / ddddd / t cannot recurse further
  // A 12-hour clock when an am/pm marker appears anywhere in the format.
  bool twelve = false;
  for (size_t i = 0; i < f.size(); ++i)
    if (StartsNoCase(f, i, "AM/PM") || StartsNoCase(f, i, "A/P") || StartsNoCase(f, i, "AMPM")) twelve = true;

  // The last letter run seen. Separators and quoted text leave it alone, so the "mm" of "hh:mm"
  // still finds 'H' here and means minutes. It then becomes 'N', so a further "mm" is the month
  // again.
  char last = 0;
  size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    if (c == '"' || c == '\'') {
      size_t j = f.find(c, i + 1);
      // A quote without its partner takes the rest of the format as literal text.
      if (j == std::string_view::npos) j = f.size();
      out.append(f.substr(i + 1, j - i - 1));
      i = j + 1;
      continue;
    }
    char t = Up(c);
    size_t count = 1;
    if (t >= 'A' && t <= 'Z') {
      while (i + count < f.size() && Up(f[i + count]) == t) ++count;
      if (t == 'M' && last == 'H') t = 'N';
      last = t;
    }
    switch (t) {
      case 'Y':
        if (count <= 2) Num(out, p.y % 100, 2);
        else Num(out, p.y, 4);
        break;
      case 'M':
        // For a value that could not be decoded, mo is 0: the numeric forms print zeros and the
        // names print nothing, since index -1 must not be read.
        if (count <= 2) Num(out, p.mo, int(count));
        else if (p.mo >= 1) out += count == 3 ? kShortMonth[p.mo - 1] : kLongMonth[p.mo - 1];
        break;
      case 'D':
        if (count <= 2) Num(out, p.d, int(count));
        else if (count == 3) out += p.dow ? kShortDay[p.dow - 1] : "";
        else if (count == 4) out += p.dow ? kLongDay[p.dow - 1] : "";
        else FormatInto(out, "dd.mm.yyyy", p, depth + 1);
        break;
      case 'H':
        AppendHour(out, p, twelve, count >= 2 ? 2 : 1);
        break;
      case 'N':
        Num(out, p.mi, count >= 2 ? 2 : 1);
        break;
      case 'S':
        Num(out, p.s, count >= 2 ? 2 : 1);
        break;
      case 'Z':
        Num(out, p.ms, count >= 2 ? 3 : 1);
        break;
      case 'T':
        // The nested call looks for an am/pm marker only in its own fixed format, so t and c keep
        // the 24-hour clock even beside a marker.
        FormatInto(out, count == 1 ? "hh:nn" : "hh:nn:ss", p, depth + 1);
        break;
      case 'C':
        FormatInto(out, "dd.mm.yyyy", p, depth + 1);
        if (!p.timeZero) {
          out += ' ';
          FormatInto(out, "hh:nn:ss", p, depth + 1);
        }
        break;
      case 'A':
        // The run of equal letters covers only the "a", so count is replaced by the length of the
        // whole marker. The case of its first letter chooses "am" or "AM".
        if (StartsNoCase(f, i, "AM/PM")) {
          bool lower = f[i] == 'a';
          out += p.h < 12 ? (lower ? "am" : "AM") : (lower ? "pm" : "PM");
          count = 5;
        } else if (StartsNoCase(f, i, "A/P")) {
          bool lower = f[i] == 'a';
          out += p.h < 12 ? (lower ? 'a' : 'A') : (lower ? 'p' : 'P');
          count = 3;
        } else if (StartsNoCase(f, i, "AMPM")) {
          out += p.h < 12 ? "AM" : "PM";
          count = 4;
        } else {
          out.append(f.substr(i, count));
        }
        break;
      case '/':
        out += '.';
        break;
      default:
        out.append(f.substr(i, count));
    }
    i += count;
  }
}

// ---- reading ----
struct Reader {
  std::string_view s;
  size_t i = 0;
  void Blanks() { while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i; }
  // Reads 1 to maxDigits digits and fails when one more digit follows, so "123" is no two-digit
  // number. On failure v is unchanged, but the position may have moved.
  bool Number(int& v, int maxDigits) {
    size_t start = i;
    int64_t n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < size_t(maxDigits)) n = n * 10 + (s[i++] - '0');
    if (i == start || (i < s.size() && s[i] >= '0' && s[i] <= '9')) return false;
    v = int(n);
    return true;
  }
  bool Char(char c) {
    if (i < s.size() && s[i] == c) { ++i; return true; }
    return false;
  }
  bool End() const { return i == s.size(); }
};

bool ReadDate(Reader& r, TDateTime& dt) {
  int d, m, y;
  if (!r.Number(d, 2) || !r.Char('.') || !r.Number(m, 2) || !r.Char('.')) return false;
  // The count of digits decides the century, not the value: "24" is 2024, while "0024" stays the
  // year 24.
  size_t ys = r.i;
  if (!r.Number(y, 4)) return false;
  if (r.i - ys <= 2) y += 2000;
  return TryEncodeDate(y, m, d, dt);
}

bool ReadTime(Reader& r, TDateTime& dt) {
  int h, n, s = 0, ms = 0;
  if (!r.Number(h, 2) || !r.Char(':') || !r.Number(n, 2)) return false;
  // Once a colon or a point has been read, the digits after it are required: "12:30:" is refused.
  if (r.Char(':')) {
    if (!r.Number(s, 2)) return false;
    if (r.Char('.')) {
      size_t ms0 = r.i;
      if (!r.Number(ms, 3)) return false;
      // The digits are a decimal fraction of a second: ".5" is scaled twice to 500 ms, ".05" once
      // to 50 ms.
      for (size_t k = r.i - ms0; k < 3; ++k) ms *= 10;
    }
  }
  return TryEncodeTime(h, n, s, ms, dt);
}

[[noreturn]] void BadDate(std::string_view s, const char* what) {
  throw EConvertError("'" + std::string(s) + "' is not a valid " + what);
}

}  // namespace

bool IsLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysInAMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return kDays[m - 1] + (m == 2 && IsLeapYear(y));
}

bool TryEncodeDate(int y, int m, int d, TDateTime& dt) {
  // The month is tested before DaysInAMonth is asked for the last day. On failure dt keeps its old
  // value.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInAMonth(y, m)) return false;
  dt = double(DaysFromCivil(y, unsigned(m), unsigned(d)) + kDay1970);
  return true;
}

TDateTime EncodeDate(int y, int m, int d) {
  TDateTime dt;
  if (!TryEncodeDate(y, m, d, dt)) throw EConvertError("Invalid argument to date encode");
  return dt;
}

bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& dt) {
  if (h < 0 || h >= 24 || n < 0 || n >= 60 || s < 0 || s >= 60 || ms < 0 || ms >= 1000) return false;
  // Summed as whole milliseconds and divided once, so only one rounding takes place: 06:00 is
  // 21600000 / 86400000 = 0.25.
  dt = double((int64_t(h) * 3600 + n * 60 + s) * 1000 + ms) / double(kMsPerDay);
  return true;
}

TDateTime EncodeTime(int h, int n, int s, int ms) {
  TDateTime dt;
  if (!TryEncodeTime(h, n, s, ms, dt)) throw EConvertError("Invalid argument to time encode");
  return dt;
}

TDateTime EncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  TDateTime date = EncodeDate(y, mo, d);
  TDateTime time = EncodeTime(h, mi, s, ms);
  // Split takes the time from the absolute value, so below zero the time must be subtracted:
  // 29.12.1899 06:00 is -1 - 0.25.
  return date < 0 ? date - time : date + time;
}

void DecodeDate(TDateTime dt, int& y, int& m, int& d) {
  Parts p = Decode(dt);
  y = p.y;
  m = p.mo;
  d = p.d;
}

void DecodeTime(TDateTime dt, int& h, int& n, int& s, int& ms) {
  Parts p = Decode(dt);
  h = p.h;
  n = p.mi;
  s = p.s;
  ms = p.ms;
}

int DayOfWeek(TDateTime dt) { return Decode(dt).dow; }

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm lt{};
  localtime_r(&secs, &lt);
  int ms = int(ts.tv_nsec / 1000000);
  // A leap second (tm_sec 60) is counted as the last second of the minute.
  return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                        lt.tm_sec > 59 ? 59 : lt.tm_sec, ms);
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  // One reading of the clock serves both terms. Separate calls of Date() and Time() may fall on
  // different sides of midnight; use Now() where the two must belong together.
  TDateTime n = Now();
  return n - std::trunc(n);
}

std::string FormatDateTime(std::string_view fmt, TDateTime dt) {
  std::string out;
  out.reserve(fmt.size() + 8);
  FormatInto(out, fmt, Decode(dt), 0);
  return out;
}

std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("dd.mm.yyyy hh:nn:ss", dt); }
std::string DateToStr(TDateTime dt) { return FormatDateTime("dd.mm.yyyy", dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime("hh:nn:ss", dt); }

bool TryStrToDateTime(std::string_view s, TDateTime& dt) {
  Reader r{s};
  r.Blanks();
  TDateTime date, time = 0;
  if (!ReadDate(r, date)) return false;
  size_t before = r.i;
  r.Blanks();
  if (!r.End()) {
    if (r.i == before) return false;  // the time must be set off by a blank
    if (!ReadTime(r, time)) return false;
    r.Blanks();
    if (!r.End()) return false;
  }
  // Written only here, so dt is unchanged when the text is refused.
  dt = date < 0 ? date - time : date + time;
  return true;
}

TDateTime StrToDateTime(std::string_view s) {
  TDateTime dt;
  if (!TryStrToDateTime(s, dt)) BadDate(s, "date and time");
  return dt;
}

bool TryStrToDate(std::string_view s, TDateTime& dt) {
  Reader r{s};
  r.Blanks();
  // ReadDate stores into dt directly, so dt may be set even though text left over after the date
  // makes the result false.
  if (!ReadDate(r, dt)) return false;
  r.Blanks();
  return r.End();
}

TDateTime StrToDate(std::string_view s) {
  TDateTime dt;
  if (!TryStrToDate(s, dt)) BadDate(s, "date");
  return dt;
}

bool TryStrToTime(std::string_view s, TDateTime& dt) {
  Reader r{s};
  r.Blanks();
  if (!ReadTime(r, dt)) return false;
  r.Blanks();
  return r.End();
}

TDateTime StrToTime(std::string_view s) {
  TDateTime dt;
  if (!TryStrToTime(s, dt)) BadDate(s, "time");
  return dt;
}

}  // namespace p3
