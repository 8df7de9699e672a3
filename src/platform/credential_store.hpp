#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The platform's credential store (on Linux the Secret Service), behind an interface so that
// the services using it stay plain C++.
namespace quillet::platform {

// The outcome of one operation on the credential store. `error` is set when the store could
// not be reached or refused; its text never contains a secret.
struct CredentialOutcome {
  std::optional<std::string> secret;
  std::optional<std::string> error;
};

// Called once, on the main thread, when an operation has finished.
using CredentialDone = std::function<void(CredentialOutcome)>;

// Secrets kept per user under an item name. Operations never block the main loop.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  /// Reads the secret kept under `item`; the outcome holds no secret when there is none.
  virtual void read(const std::string& item, CredentialDone done) = 0;
  /// Keeps `secret` under `item`, replacing what was kept there.
  virtual void write(const std::string& item, const std::string& secret, CredentialDone done) = 0;
};

/// The user's credential store, with items filed under `schemaName` and labelled for people
/// with `labelPrefix` followed by the item name.
std::unique_ptr<CredentialStore> openCredentialStore(std::string_view schemaName,
                                                     std::string_view labelPrefix);

}  // namespace quillet::platform
