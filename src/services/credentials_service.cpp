/*
 * Gives the document get and set access to a fixed list of items in the credential store. Both
 * commands first pass credentialKey, which rejects other names itself, and then call the store
 * with a callback from answerWith that settles the request once the store has finished.
 */
#include "services/credentials_service.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

namespace quillet::services {
namespace {

// The settings keys the interface keeps in the credential store instead of its own files.
constexpr std::array<std::string_view, 1> kCredentialItems{"_token"};

constexpr const char* kNotACredential = "only the item `_token` is kept in the credential store";

// Reads `key` and refuses names outside the credential items; the caller answers nothing else.
std::optional<std::string> credentialKey(bridge::CommandRequest& request) {
  std::string key = request.args.string("key");
  if (!isCredentialItem(key)) {
    // The command name leads the text, as in "credentials.get: only the item ...".
    request.responder.reject(request.name + ": " + kNotACredential);
    return std::nullopt;
  }
  return key;
}

// Moves the responder out of the request, so the request cannot be answered directly afterwards.
// Shared ownership keeps the responder alive until the store reports back.
platform::CredentialDone answerWith(bridge::CommandRequest& request, bool withSecret) {
  auto responder = std::make_shared<bridge::Responder>(std::move(request.responder));
  return [responder, withSecret](platform::CredentialOutcome outcome) {
    if (outcome.error) {
      responder->reject(*outcome.error);
    } else if (withSecret && outcome.secret) {
      responder->resolve(std::move(*outcome.secret));
    } else {
      // Reached by a successful write and by a read that found nothing; both answer null.
      responder->resolve(nullptr);
    }
  };
}

}  // namespace

bool isCredentialItem(std::string_view item) {
  return std::find(kCredentialItems.begin(), kCredentialItems.end(), item) !=
         kCredentialItems.end();
}

void registerCredentialsService(bridge::CommandRouter& router, platform::CredentialStore& store) {
  router.add("credentials.get", [&store](bridge::CommandRequest& request) {
    const auto key = credentialKey(request);
    // credentialKey has already rejected the request, so answering here would be a second answer.
    if (!key) return;
    store.read(*key, answerWith(request, /*withSecret=*/true));
  });
  router.add("credentials.set", [&store](bridge::CommandRequest& request) {
    const auto key = credentialKey(request);
    if (!key) return;
    const std::string value = request.args.string("value");
    store.write(*key, value, answerWith(request, /*withSecret=*/false));
  });
}

}  // namespace quillet::services
