/*
 * Checks a downloaded package held in memory against a minisign signature and hands back the
 * signature's trusted comment only when every check has passed. Key and signature take the same
 * path: outer base64 to file text, text to lines, and a base64 line to a fixed-size record that is
 * cut up by offset. The key ids are then compared, the package signature is checked, and last the
 * global signature that covers the comment. Each step returns its failure at once, so later steps
 * can rely on sizes and algorithm already being right.
 */
#include "update/minisign_verify.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "update/base64.hpp"

namespace quillet::update {
namespace {

// The fixed-size records of the minisign formats.
struct MinisignFormat {
  static constexpr std::size_t kAlgorithmBytes = 2;
  static constexpr std::size_t kKeyIdBytes = 8;
  // The readers demand exactly this decoded length, since the fields are found by offset alone:
  // algorithm at 0, key id at 2, key at 10.
  static constexpr std::size_t kPublicKeyRecordBytes =
      kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;  // 42
  static constexpr std::size_t kSignatureRecordBytes =
      kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES;                      // 74
  static constexpr std::size_t kPrehashBytes = crypto_generichash_BYTES_MAX;  // 64
  static constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
};

constexpr std::string_view kInvalidEncoding = "InvalidEncoding";
constexpr std::string_view kUnsupportedAlgorithm = "UnsupportedAlgorithm";
constexpr std::string_view kUnexpectedKeyId = "UnexpectedKeyId";
constexpr std::string_view kInvalidSignature = "InvalidSignature";

struct PublicKey {
  std::array<unsigned char, MinisignFormat::kKeyIdBytes> keyId{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

// Holds two signatures: `signature` covers the package or its digest, `globalSignature` covers
// `signature` followed by the trusted comment.
struct Signature {
  bool prehashed = false;
  std::array<unsigned char, MinisignFormat::kKeyIdBytes> keyId{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trustedComment;
  std::array<unsigned char, crypto_sign_BYTES> globalSignature{};
};

// Must run before the other libsodium calls; call_once makes concurrent first callers wait until
// it has finished.
void initialiseSodiumOnce() {
  static std::once_flag once;
  // sodium_init only fails when the system has no randomness; verification needs none.
  std::call_once(once, [] {
    if (sodium_init() < 0) return;
  });
}

// Lines separated by line feeds, a carriage return before a line feed dropped, and no empty
// line counted after a final line feed.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The configured key or the manifest's signature text: base64 of a UTF-8 file text.
Result<std::string> decodeFileText(std::string_view encoded) {
  auto decoded = decodeBase64Strict(encoded);
  if (!decoded) return decoded.failure();
  if (!isValidUtf8(*decoded)) {
    return fail("The signature " + std::string(encoded) +
                " could not be decoded, please check if it is a valid base64 string. The "
                "signature must be the contents of the `.sig` file generated when the package "
                "was signed, given as a string.");
  }
  return decoded;
}

// Reads two bytes unchecked, so callers compare the record's size first.
bool isKnownAlgorithm(const std::string& record) {
  return record[0] == 'E' && (record[1] == 'd' || record[1] == 'D');
}

// Copies exactly N bytes and ignores the rest of `source`, which must hold at least N; the
// readers' size checks guarantee that.
template <std::size_t N>
void copyBytes(std::array<unsigned char, N>& target, std::string_view source) {
  std::copy_n(source.begin(), N, target.begin());
}

// The first line is skipped unread, the second holds the record, and further lines are ignored.
Result<PublicKey> readPublicKey(std::string_view text) {
  const auto lines = splitLines(text);
  if (lines.size() < 2) return fail(std::string(kInvalidEncoding));
  auto record = decodeBase64Strict(lines[1]);
  if (!record || record->size() != MinisignFormat::kPublicKeyRecordBytes) {
    return fail(std::string(kInvalidEncoding));
  }
  if (!isKnownAlgorithm(*record)) return fail(std::string(kUnsupportedAlgorithm));
  const std::string_view bytes = *record;
  PublicKey key;
  copyBytes(key.keyId, bytes.substr(MinisignFormat::kAlgorithmBytes));
  copyBytes(key.key, bytes.substr(MinisignFormat::kAlgorithmBytes + MinisignFormat::kKeyIdBytes));
  return key;
}

// Uses the second line for the signature record, the third for the trusted comment and the fourth
// for the global signature.
Result<Signature> readSignature(std::string_view text) {
  const auto lines = splitLines(text);
  if (lines.size() < 4) return fail(std::string(kInvalidEncoding));
  auto record = decodeBase64Strict(lines[1]);
  auto global = decodeBase64Strict(lines[3]);
  if (!record || record->size() != MinisignFormat::kSignatureRecordBytes || !global ||
      global->size() != crypto_sign_BYTES ||
      !lines[2].starts_with(MinisignFormat::kTrustedCommentPrefix)) {
    return fail(std::string(kInvalidEncoding));
  }
  if (!isKnownAlgorithm(*record)) return fail(std::string(kUnsupportedAlgorithm));
  const std::string_view bytes = *record;
  Signature signature;
  // "ED" signs a digest of the package, "Ed" the package bytes themselves.
  signature.prehashed = bytes[1] == 'D';
  copyBytes(signature.keyId, bytes.substr(MinisignFormat::kAlgorithmBytes));
  copyBytes(signature.signature,
            bytes.substr(MinisignFormat::kAlgorithmBytes + MinisignFormat::kKeyIdBytes));
  // The prefix is cut off because the global signature covers only the text after it. Copying into
  // a string lets the comment outlive the decoded text.
  signature.trustedComment = lines[2].substr(MinisignFormat::kTrustedCommentPrefix.size());
  copyBytes(signature.globalSignature, *global);
  return signature;
}

bool verifyDetached(const std::array<unsigned char, crypto_sign_BYTES>& signature,
                    const unsigned char* message, std::size_t length, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message, length, key.key.data()) == 0;
}

}  // namespace

Result<std::string> verifyPackageSignature(std::string_view package, std::string_view signatureText,
                                           std::string_view publicKeyText) {
  initialiseSodiumOnce();
  auto keyText = decodeFileText(publicKeyText);
  if (!keyText) return keyText.failure();
  auto key = readPublicKey(*keyText);
  if (!key) return key.failure();
  auto signatureFile = decodeFileText(signatureText);
  if (!signatureFile) return signatureFile.failure();
  auto signature = readSignature(*signatureFile);
  if (!signature) return signature.failure();

  // Matching ids prove nothing by themselves; they only tell a wrong key apart from a bad
  // signature before the package is processed.
  if (signature->keyId != key->keyId) return fail(std::string(kUnexpectedKeyId));

  const auto* packageBytes = reinterpret_cast<const unsigned char*>(package.data());
  bool signatureValid = false;
  if (signature->prehashed) {
    std::array<unsigned char, MinisignFormat::kPrehashBytes> digest{};
    // No key is passed, and the full 64 bytes are requested because BLAKE2b's output depends on
    // the chosen length.
    crypto_generichash(digest.data(), digest.size(), packageBytes, package.size(), nullptr, 0);
    signatureValid = verifyDetached(signature->signature, digest.data(), digest.size(), *key);
  } else {
    signatureValid = verifyDetached(signature->signature, packageBytes, package.size(), *key);
  }
  if (!signatureValid) return fail(std::string(kInvalidSignature));

  // The trusted comment is only trusted once the global signature covers it.
  std::string signedComment(signature->signature.begin(), signature->signature.end());
  // The signed message is the 64 raw signature bytes, then the comment: a 20-byte comment makes 84
  // bytes. A comment taken from another signature therefore fails here.
  signedComment += signature->trustedComment;
  if (!verifyDetached(signature->globalSignature,
                      reinterpret_cast<const unsigned char*>(signedComment.data()),
                      signedComment.size(), *key)) {
    return fail(std::string(kInvalidSignature));
  }
  return std::move(signature->trustedComment);
}

}  // namespace quillet::update
