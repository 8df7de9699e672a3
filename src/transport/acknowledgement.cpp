/*
 * Parses the query strictly from front to back, each step consuming what it matched:
 * "id=7&bytes=4096" gives 7 and 4096, while swapped names or trailing text give none.
 */
#include "transport/acknowledgement.hpp"

#include <charconv>

namespace quillet::transport {
namespace {

// Reads "<name>=<decimal>" from the front of `text` and moves past it.
std::optional<std::uint64_t> takeNumber(std::string_view& text, std::string_view name) {
  if (!text.starts_with(name) || text.size() <= name.size() || text[name.size()] != '=') {
    return std::nullopt;
  }
  text.remove_prefix(name.size() + 1);
  std::uint64_t value = 0;
  // Into an unsigned value from_chars accepts no sign, and a number too large for 64 bits is an
  // error rather than wrapped.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

}  // namespace

std::optional<Acknowledgement> parseAcknowledgement(std::string_view query) {
  const auto id = takeNumber(query, "id");
  if (!id || !query.starts_with('&')) return std::nullopt;
  query.remove_prefix(1);
  const auto bytes = takeNumber(query, "bytes");
  if (!bytes || !query.empty()) return std::nullopt;
  return Acknowledgement{*id, *bytes};
}

}  // namespace quillet::transport
