#pragma once

#include <functional>
#include <string_view>

#include "platform/desktop.hpp"

namespace quillet::services {

// Finds an open window by label; null when there is none. Main thread only.
using WindowFinder = std::function<platform::Window*(std::string_view label)>;

}  // namespace quillet::services
