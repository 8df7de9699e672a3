#include "services/link_service.hpp"

#include <string>

#include "services/detached_process.hpp"
#include "services/link_pattern.hpp"

namespace quillet::services {
namespace {

// The freedesktop launcher that picks the user's default application for an address.
constexpr const char* kDefaultHandlerLauncher = "xdg-open";

void openLink(bridge::CommandRequest& request) {
  const std::string address = request.args.string("path");
  if (!matchesLinkPattern(address)) {
    request.responder.reject("Scoped command argument at position 0 must match regex validation " +
                             std::string(kLinkPattern));
    return;
  }
  // The pattern pins the start to a scheme, so the address can never pass for an option.
  if (auto failure = startDetached({kDefaultHandlerLauncher, address})) {
    request.responder.reject(*failure);
    return;
  }
  request.responder.resolve(nullptr);
}

}  // namespace

void registerLinkService(bridge::CommandRouter& router) { router.add("link.open", openLink); }

}  // namespace quillet::services
