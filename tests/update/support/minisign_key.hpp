#pragma once

#include <filesystem>
#include <string>

namespace quillet::update::testing {

/// Standard base64 of `bytes`, padded.
std::string encodeBase64(const std::string& bytes);

/// The whole content of a file.
std::string readFileBytes(const std::filesystem::path& file);

// A minisign key pair made by the real minisign tool in `directory`, with no password.
class MinisignKey {
 public:
  explicit MinisignKey(const std::filesystem::path& directory, const std::string& name = "key");

  /// The public key file's text, base64-encoded as the updater settings hold it.
  std::string publicKeySetting() const;

  /// Signs `file` and returns the signature file's text, base64-encoded as a manifest holds
  /// it. `legacy` signs the bytes themselves ("Ed") instead of their digest ("ED").
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trustedComment = "timestamp:0\tfile:package.tar.gz") const;

  const std::filesystem::path& secretKeyFile() const { return secretKey_; }

 private:
  std::filesystem::path publicKey_;
  std::filesystem::path secretKey_;
};

}  // namespace quillet::update::testing
