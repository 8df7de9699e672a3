#pragma once

#include "bridge/command_router.hpp"

namespace quillet::services {

/// Registers `link.open`: an address that matches the link pattern is handed to the system's
/// default handler for its scheme (`xdg-open`), without waiting for it.
void registerLinkService(bridge::CommandRouter& router);

}  // namespace quillet::services
