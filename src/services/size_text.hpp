#pragma once

#include <cstddef>
#include <string>

namespace quillet::services {

/// A byte count for people, in whole megabytes rounded up ("1 MB", "65 MB").
std::string megabytes(std::size_t bytes);

}  // namespace quillet::services
