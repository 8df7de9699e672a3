/*
 * Runs the minisign command-line tool to make keys and signatures on disk, then hands the text of
 * those files back as base64. Construction writes both key files, and the other methods read them
 * again later, so the directory has to outlive the key object.
 */
#include "support/minisign_key.hpp"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "support/process.hpp"

namespace quillet::update::testing {

std::string encodeBase64(const std::string& bytes) {
  // The encoded length counts the terminating NUL: 3 bytes give 4 characters, so the buffer starts
  // at 5 and ends at 4.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

std::string readFileBytes(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

MinisignKey::MinisignKey(const std::filesystem::path& directory, const std::string& name)
    : publicKey_(directory / (name + ".pub")), secretKey_(directory / (name + ".key")) {
  // -W asks for no password, so nothing waits for input, and -f overwrites key files of the same
  // name.
  runProgramOrThrow(
      {"minisign", "-G", "-W", "-f", "-p", publicKey_.string(), "-s", secretKey_.string()});
}

std::string MinisignKey::publicKeySetting() const {
  return encodeBase64(readFileBytes(publicKey_));
}

std::string MinisignKey::sign(const std::filesystem::path& file, bool legacy,
                              const std::string& trustedComment) const {
  // Signing the same file again replaces this file; text returned earlier is unaffected.
  const auto signatureFile = file.string() + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S",          "-s", secretKey_.string(),
                                   "-m",       file.string(), "-x", signatureFile,
                                   "-t",       trustedComment};
  if (legacy) argv.push_back("-l");
  runProgramOrThrow(argv);
  return encodeBase64(readFileBytes(signatureFile));
}

}  // namespace quillet::update::testing
