// The credential store on the Secret Service (gnome-keyring, KWallet and others), reached
// through libsecret's asynchronous calls so that an unlock prompt never stalls the main loop.
#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/credential_store.hpp"

namespace quillet::platform {
namespace {

// The one attribute that tells our items apart.
constexpr const char* kItemAttribute = "item";
// libsecret's own message is appended to these prefixes, hence the trailing colon and space.
constexpr const char* kReadFailed = "cannot read the credential store (Secret Service): ";
constexpr const char* kWriteFailed = "cannot write the credential store (Secret Service): ";

// unique_ptr skips its deleter for a null pointer, so none of these deleters checks for null.
struct SchemaRelease {
  void operator()(SecretSchema* schema) const { secret_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<SecretSchema, SchemaRelease>;

struct ErrorRelease {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorRelease>;

// A secret returned by libsecret, wiped from memory when released.
struct PasswordRelease {
  void operator()(gchar* password) const { secret_password_free(password); }
};
using PasswordPtr = std::unique_ptr<gchar, PasswordRelease>;

// libsecret hands the completion back as a raw pointer; each callback takes it over once.
std::unique_ptr<CredentialDone> takeDone(gpointer data) {
  return std::unique_ptr<CredentialDone>(static_cast<CredentialDone*>(data));
}

// Three results are possible: an error, a secret, or neither. An item that does not exist finishes
// with a null password and no error, which leaves the outcome empty rather than failed.
void onLookupFinished(GObject*, GAsyncResult* result, gpointer data) {
  const auto done = takeDone(data);
  GError* raw = nullptr;
  PasswordPtr password(secret_password_lookup_finish(result, &raw));
  // Ownership is taken only after the finish call, which is what fills `raw`.
  ErrorPtr error(raw);
  CredentialOutcome outcome;
  if (error) {
    outcome.error = kReadFailed + std::string(error->message);
  } else if (password) {
    // Copied because `password` is wiped and freed when this function returns.
    outcome.secret = std::string(password.get());
  }
  (*done)(std::move(outcome));
}

void onStoreFinished(GObject*, GAsyncResult* result, gpointer data) {
  const auto done = takeDone(data);
  GError* raw = nullptr;
  // The boolean result is not needed: a failure also sets the error.
  secret_password_store_finish(result, &raw);
  ErrorPtr error(raw);
  CredentialOutcome outcome;
  if (error) outcome.error = kWriteFailed + std::string(error->message);
  (*done)(std::move(outcome));
}

class SecretServiceStore final : public CredentialStore {
 public:
  // Members are initialised in declaration order, so schemaName_ must stay above schema_, whose
  // initialiser reads it. The copy also supplies the terminating null that a string_view does not
  // promise.
  SecretServiceStore(std::string_view schemaName, std::string_view labelPrefix)
      : schemaName_(schemaName),
        labelPrefix_(labelPrefix),
        schema_(secret_schema_new(schemaName_.c_str(), SECRET_SCHEMA_NONE, kItemAttribute,
                                  SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr)) {}

  // release() hands the heap-allocated callback to libsecret as user data, and onLookupFinished
  // takes it back through takeDone. The last nullptr ends the variadic attribute list.
  void read(const std::string& item, CredentialDone done) override {
    secret_password_lookup(schema_.get(), nullptr, onLookupFinished,
                           std::make_unique<CredentialDone>(std::move(done)).release(),
                           kItemAttribute, item.c_str(), nullptr);
  }

  // The label is only what a keyring viewer shows; lookups go by the attribute, so writing the
  // same item again replaces its secret.
  void write(const std::string& item, const std::string& secret, CredentialDone done) override {
    const std::string label = labelPrefix_ + item;
    secret_password_store(schema_.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                          nullptr, onStoreFinished,
                          std::make_unique<CredentialDone>(std::move(done)).release(),
                          kItemAttribute, item.c_str(), nullptr);
  }

 private:
  std::string schemaName_;
  std::string labelPrefix_;
  SchemaPtr schema_;
};

}  // namespace

// Opening only builds the schema, so an unreachable service shows up as the error of a later read
// or write.
std::unique_ptr<CredentialStore> openCredentialStore(std::string_view schemaName,
                                                     std::string_view labelPrefix) {
  return std::make_unique<SecretServiceStore>(schemaName, labelPrefix);
}

}  // namespace quillet::platform
