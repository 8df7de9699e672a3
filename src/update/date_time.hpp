#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "update/result.hpp"

namespace quillet::update {

// A calendar date and time of day together with the UTC offset it was written with.
struct OffsetDateTime {
  std::int32_t year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t nanosecond = 0;
  std::int32_t offsetSeconds = 0;

  bool operator==(const OffsetDateTime&) const = default;
};

/// Parses an RFC 3339 date-time ("2024-03-01T21:30:15.250+02:00"), keeping its offset.
Result<OffsetDateTime> parseRfc3339(std::string_view text);

/// Writes the date as update results carry it: "2024-03-01 21:30:15.25 +02:00:00".
std::string formatUpdateDate(const OffsetDateTime& date);

}  // namespace quillet::update
