/*
 * Converts between RFC 3339 text and a date broken into fields, and prints such a date in a
 * different layout. Parsing is one pass of a cursor over the text, and each field is range-checked
 * before later steps rely on it; the first problem ends the parse with its own message. The offset
 * is kept beside the local time and never applied to it, so the fields printed are those that were
 * read.
 */
#include "update/date_time.hpp"

#include <array>
#include <cstdio>

namespace quillet::update {
namespace {

constexpr int kNanosecondDigits = 9;
constexpr int kMaxOffsetHours = 23;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table; the parser checks it first. February has 29
// days in 2000 but 28 in 1900.
int daysInMonth(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Walks the text left to right; every reader reports the first problem it meets.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool atEnd() const { return position_ == text_.size(); }
  // The '\0' at the end matches no digit or separator, so the readers fail there without a bounds
  // check of their own.
  char peek() const { return atEnd() ? '\0' : text_[position_]; }
  void skip() { ++position_; }

  // Exactly `count` digits.
  bool digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      const char c = peek();
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
      skip();
    }
    return true;
  }

  bool literal(char expected) {
    if (peek() != expected) return false;
    skip();
    return true;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

Failure dateFailure(std::string_view problem) { return fail(std::string(problem)); }

}  // namespace

Result<OffsetDateTime> parseRfc3339(std::string_view text) {
  Cursor cursor(text);
  OffsetDateTime date;
  int year = 0;
  if (!cursor.digits(4, year)) return dateFailure("the year must be four digits");
  date.year = year;
  if (!cursor.literal('-') || !cursor.digits(2, date.month)) {
    return dateFailure("expected \"-\" and a two-digit month");
  }
  if (date.month < 1 || date.month > 12) return dateFailure("the month is out of range");
  if (!cursor.literal('-') || !cursor.digits(2, date.day)) {
    return dateFailure("expected \"-\" and a two-digit day");
  }
  if (date.day < 1 || date.day > daysInMonth(date.year, date.month)) {
    return dateFailure("the day is out of range");
  }
  // RFC 3339 §5.6 allows a lowercase "t" and, for readability, a space.
  const char separator = cursor.peek();
  if (separator != 'T' && separator != 't' && separator != ' ') {
    return dateFailure("expected \"T\" between date and time");
  }
  cursor.skip();
  if (!cursor.digits(2, date.hour) || !cursor.literal(':') || !cursor.digits(2, date.minute) ||
      !cursor.literal(':') || !cursor.digits(2, date.second)) {
    return dateFailure("expected a time of day as hh:mm:ss");
  }
  if (date.hour > 23 || date.minute > 59) return dateFailure("the time of day is out of range");
  // A leap second can only end a minute.
  if (date.second > 60 || (date.second == 60 && date.minute != 59)) {
    return dateFailure("the second is out of range");
  }
  if (cursor.literal('.')) {
    int digitCount = 0;
    while (cursor.peek() >= '0' && cursor.peek() <= '9') {
      // Digits past the ninth are consumed but dropped, not rounded, which also keeps the value
      // within 32 bits.
      if (digitCount < kNanosecondDigits) {
        date.nanosecond = date.nanosecond * 10 + static_cast<std::uint32_t>(cursor.peek() - '0');
      }
      ++digitCount;
      cursor.skip();
    }
    if (digitCount == 0) return dateFailure("expected digits after the decimal point");
    // Scales a short fraction to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times, giving 500000000.
    for (int i = digitCount; i < kNanosecondDigits; ++i) date.nanosecond *= 10;
  }
  const char zone = cursor.peek();
  if (zone == 'Z' || zone == 'z') {
    cursor.skip();
  } else if (zone == '+' || zone == '-') {
    cursor.skip();
    int hours = 0;
    int minutes = 0;
    if (!cursor.digits(2, hours) || !cursor.literal(':') || !cursor.digits(2, minutes)) {
      return dateFailure("expected a UTC offset as +hh:mm or -hh:mm");
    }
    if (hours > kMaxOffsetHours || minutes > 59) return dateFailure("the offset is out of range");
    // The sign covers hours and minutes together: "-05:30" becomes -19800. "-00:00" becomes 0 and
    // is later printed with a plus.
    date.offsetSeconds = (zone == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  } else {
    return dateFailure("expected \"Z\" or a UTC offset");
  }
  if (!cursor.atEnd()) return dateFailure("unexpected text after the date-time");
  return date;
}

std::string formatUpdateDate(const OffsetDateTime& date) {
  char year[16];
  // A year from the parser has four digits at most, so the plus sign appears only for dates built
  // another way.
  if (date.year > 9999) {
    std::snprintf(year, sizeof year, "+%d", date.year);
  } else {
    std::snprintf(year, sizeof year, "%04d", date.year);
  }
  // The fraction keeps at least one digit and loses its trailing zeros.
  char fraction[16];
  // Padding to nine digits keeps leading zeros: 5000000 ns becomes "005000000", then "005".
  std::snprintf(fraction, sizeof fraction, "%09u", date.nanosecond);
  std::string fractionText(fraction);
  while (fractionText.size() > 1 && fractionText.back() == '0') fractionText.pop_back();

  // The sign is printed separately, so the parts are taken from the absolute value: 19800 splits
  // into 05, 30 and 00.
  const int offset = date.offsetSeconds < 0 ? -date.offsetSeconds : date.offsetSeconds;
  char text[96];
  // The hour has no leading zero, unlike the other fields: 2024-05-01T09:03:07.25Z prints as
  // "2024-05-01 9:03:07.25 +00:00:00".
  std::snprintf(text, sizeof text, "%s-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:%02d", year,
                date.month, date.day, date.hour, date.minute, date.second, fractionText.c_str(),
                date.offsetSeconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60, offset % 60);
  return text;
}

}  // namespace quillet::update
