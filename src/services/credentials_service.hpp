#pragma once

#include <string_view>

#include "bridge/command_router.hpp"
#include "platform/credential_store.hpp"

namespace quillet::services {

/// Whether the document may keep `item` in the credential store (only the API key, `_token`).
bool isCredentialItem(std::string_view item);

/// Registers `credentials.get` {key} → the kept text or null, and `credentials.set` {key, value}
/// → null, both limited to the credential items. `store` must outlive every call. Error texts
/// never carry a secret.
void registerCredentialsService(bridge::CommandRouter& router, platform::CredentialStore& store);

}  // namespace quillet::services
