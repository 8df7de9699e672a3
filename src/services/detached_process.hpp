#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillet::services {

/// Starts `argv` as a process nobody waits for (argv[0] is looked up on PATH when it holds no
/// slash), with each element passed as one argument and no shell in between; the failure's
/// text when it cannot be started.
std::optional<std::string> startDetached(const std::vector<std::string>& argv);

}  // namespace quillet::services
