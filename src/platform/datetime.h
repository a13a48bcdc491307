// The platform's date-time: TDateTime is a double counting days since
// 30.12.1899 (local time), the fraction being the time of day. Encoding,
// decoding, the current time, and the date-time texts ("dd.mm.yyyy hh:nn:ss").
// Used wherever the system stamps, shows or reads a date.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace p3 {

bool IsLeapYear(int year);
// Days in the month (1..12) of the year; 0 for a month out of range.
int DaysInAMonth(int year, int month);

// Years 1..9999. An invalid date raises EConvertError ("Invalid argument to
// date encode"); a date before 30.12.1899 is negative.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& dt);
// 0 <= hour < 24, minutes and seconds < 60, msec < 1000; else EConvertError
// ("Invalid argument to time encode"). The result is the fraction of a day.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& dt);
// Date and time together; for a negative date the time counts away from
// zero, so decoding gives the time back (-1.25 is 29.12.1899 06:00).
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

// The value is first rounded to the millisecond, so 23:59:59.9999 is the
// next day's 00:00:00.000. A value outside years 1..9999 (or NaN) decodes to
// all zeros. The time of a negative value is its absolute fraction.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime dt);

TDateTime Now();   // local time, to the millisecond
TDateTime Date();  // today, time 00:00
TDateTime Time();  // the time of day only

// The platform's FormatDateTime (letters in either case):
//   d dd       day without / with a leading zero; ddd dddd short / long day name
//   ddddd dddddd  the date as "dd.mm.yyyy"
//   m mm       month; mmm mmmm short / long month name; right after an
//              h or hh they mean minutes
//   yy yyyy    two-digit / four-digit year
//   h hh n nn s ss  hours, minutes, seconds; z zzz milliseconds
//   t tt       "hh:nn" / "hh:nn:ss"; c the date, then the time when not 00:00:00
//   am/pm a/p ampm  12-hour clock for h and hh and the marker itself
//   / and :    the date separator '.' and the time separator ':'
//   "..." '...' literal text; any other character stands for itself.
// Day and month names are the English ones.
std::string FormatDateTime(std::string_view fmt, TDateTime dt);
std::string DateTimeToStr(TDateTime dt);  // "dd.mm.yyyy hh:nn:ss"
std::string DateToStr(TDateTime dt);      // "dd.mm.yyyy"
std::string TimeToStr(TDateTime dt);      // "hh:nn:ss"

// Reads "d.m.y" with an optional time "h:n[:s[.zzz]]" after blanks; blanks
// around are allowed, a year below 100 is in 2000..2099. Raises EConvertError
// ("'X' is not a valid date and time" / "... valid date" / "... valid time").
bool TryStrToDateTime(std::string_view s, TDateTime& dt);
TDateTime StrToDateTime(std::string_view s);
bool TryStrToDate(std::string_view s, TDateTime& dt);
TDateTime StrToDate(std::string_view s);
bool TryStrToTime(std::string_view s, TDateTime& dt);
TDateTime StrToTime(std::string_view s);

}  // namespace p3
