#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::bridge {

// Which documents may issue a command: windows whose label matches a glob pattern, and
// optionally only documents of the host's own origin.
struct Permission {
  std::string command;
  std::string windowPattern;
  bool ownOriginOnly = true;
};

// The compiled list of commands a document may issue; anything not listed is refused.
class PermissionSet {
 public:
  explicit PermissionSet(std::vector<Permission> entries) : entries_(std::move(entries)) {}

  /// Whether a document in window `windowLabel` (of the own origin or not) may issue `command`.
  bool allows(std::string_view command, std::string_view windowLabel, bool ownOrigin) const;

 private:
  std::vector<Permission> entries_;
};

/// Glob match with `*` (any run) and `?` (one character), byte-wise.
bool globMatch(std::string_view pattern, std::string_view text);

}  // namespace quillet::bridge
