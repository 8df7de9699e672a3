#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The document's word that it has read the first `bytes` of an answer, which lets the host
// hand over more.
namespace quillet::transport {

struct Acknowledgement {
  std::uint64_t id = 0;
  std::uint64_t bytes = 0;
};

/// Reads "id=<decimal>&bytes=<decimal>" (the query of the acknowledgement path, in that
/// order); none for anything else.
std::optional<Acknowledgement> parseAcknowledgement(std::string_view query);

}  // namespace quillet::transport
