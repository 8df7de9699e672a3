#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::bridge {

/// The scripts the host injects into its own documents before their own scripts, in order.
/// `metadataLiteral` is the window metadata as a JavaScript literal.
std::vector<std::string> injectedScripts(std::string_view metadataLiteral);

}  // namespace quillet::bridge
