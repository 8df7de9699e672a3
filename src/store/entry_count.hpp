#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillet::store {

/// The number of elements of a JSON array text, without building its values; none when the
/// text is not JSON or not an array.
std::optional<std::size_t> countArrayEntries(std::string_view text);

}  // namespace quillet::store
