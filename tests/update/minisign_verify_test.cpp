/*
 * Checks signature verification with keys and signatures made on the spot. The fixture writes a
 * small package file and creates two keys, so that one can stand for the wrong signer. Signature
 * and public key are both texts wrapped in base64, and the helpers unwrap such a text, change or
 * read one line and wrap it again. Most refusals are therefore a good signature or key with a
 * single thing altered, matched against the exact error text. The last test checks the UTF-8
 * validator directly.
 */
#include "update/minisign_verify.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/minisign_key.hpp"
#include "support/temp_dir.hpp"
#include "update/base64.hpp"

namespace quillet::update {
namespace {

using testing::encodeBase64;
using testing::MinisignKey;
using testing::readFileBytes;
using testing::TempDir;

// Replaces line `index` (0-based) of a base64-encoded file text.
std::string withLine(const std::string& encodedFile, std::size_t index, const std::string& line) {
  std::string text = *decodeBase64Strict(encodedFile);
  std::size_t start = 0;
  // Each pass moves `start` past one more newline: in "a\nb\nc\n", index 1 gives 2, the "b". The
  // index must name a line that exists.
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  const std::size_t end = text.find('\n', start);
  // The newline itself is outside the replaced range, so `line` is passed without one.
  text.replace(start, end - start, line);
  return encodeBase64(text);
}

std::string lineOf(const std::string& encodedFile, std::size_t index) {
  const std::string text = *decodeBase64Strict(encodedFile);
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  // On a last line without a newline the count becomes larger than the text, and substr stops at
  // its end.
  return text.substr(start, text.find('\n', start) - start);
}

// A record line with its first byte (the algorithm's "E") or size changed.
std::string alteredRecord(const std::string& recordLine, char algorithm, std::size_t size) {
  std::string record = *decodeBase64Strict(recordLine);
  record[0] = algorithm;
  // A smaller size cuts the end off and a larger one pads with zero bytes. Passing the record's
  // own size changes the algorithm byte alone.
  record.resize(size, '\0');
  return encodeBase64(record);
}

class MinisignVerifyTest : public ::testing::Test {
 protected:
  // `dir` is declared before the keys because both are created inside its path; the differing
  // names keep them apart there.
  MinisignVerifyTest() : key(dir.path(), "maker"), other(dir.path(), "other") {
    // The unnamed stream is destroyed at the end of this statement, which writes the file out
    // before it is read back below.
    std::ofstream(package, std::ios::binary) << "package bytes \x01\x02\x03";
    bytes = readFileBytes(package);
  }

  TempDir dir;
  MinisignKey key;
  MinisignKey other;
  std::filesystem::path package = dir / "package.tar.gz";
  std::string bytes;
};

TEST_F(MinisignVerifyTest, AcceptsPrehashedAndLegacySignatures) {
  for (const bool legacy : {false, true}) {
    const std::string signature = key.sign(package, legacy);
    // Two base64 characters cover the first byte and half of the second, enough to show that the
    // two kinds of signature really differ.
    EXPECT_EQ(lineOf(signature, 1).substr(0, 2), legacy ? "RW" : "RU");
    const auto status = verifyPackageSignature(bytes, signature, key.publicKeySetting());
    ASSERT_TRUE(status) << (legacy ? "legacy: " : "prehashed: ") << status.error();
    // Only now is the trusted comment trusted, and it comes back to be read.
    EXPECT_EQ(*status, "timestamp:0\tfile:package.tar.gz");
  }
}

TEST_F(MinisignVerifyTest, AcceptsCarriageReturnLineEnds) {
  std::string text = *decodeBase64Strict(key.sign(package));
  // The insertion moves the newline to `at + 1`, so the search resumes at `at + 2`. Resuming
  // sooner would find the same newline again and never end.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
    text.insert(at, "\r");
  }
  EXPECT_TRUE(verifyPackageSignature(bytes, encodeBase64(text), key.publicKeySetting()));
}

TEST_F(MinisignVerifyTest, RefusesWrongKeysAlteredPackagesAndEditedComments) {
  const std::string signature = key.sign(package);
  const std::string legacy = key.sign(package, true);
  // A foreign key is reported by its id, not as a bad signature. The changed package is tried with
  // both kinds of signature, since they cover the bytes differently. The edited comment fails
  // although the package and its own signature still match: the signature on the last line covers
  // the trusted comment as well.
  const std::pair<Result<std::string>, const char*> cases[] = {
      {verifyPackageSignature(bytes, other.sign(package), key.publicKeySetting()),
       "UnexpectedKeyId"},
      {verifyPackageSignature(bytes + "x", signature, key.publicKeySetting()), "InvalidSignature"},
      {verifyPackageSignature(bytes + "x", legacy, key.publicKeySetting()), "InvalidSignature"},
      {verifyPackageSignature("", signature, key.publicKeySetting()), "InvalidSignature"},
      {verifyPackageSignature(bytes, withLine(signature, 2, "trusted comment: edited"),
                              key.publicKeySetting()),
       "InvalidSignature"},
  };
  for (const auto& [status, expected] : cases) {
    ASSERT_FALSE(status) << expected;
    EXPECT_EQ(status.error(), expected);
  }
}

TEST_F(MinisignVerifyTest, RefusesMalformedKeysAndSignatures) {
  const std::string signature = key.sign(package);
  const std::string publicKey = key.publicKeySetting();
  const std::string sigRecord = lineOf(signature, 1);
  const std::string keyRecord = lineOf(publicKey, 1);
  const std::string globalLine = lineOf(signature, 3);
  // The altered records differ from good ones in one respect: 41 and 73 are one byte short, while
  // 42 and 74 keep the size and change the algorithm. "a\nb\nc\n" has three lines where a
  // signature has four. Dropping four base64 characters from the last line removes three bytes but
  // leaves decodable text, so it is the length that is refused.
  const std::pair<Result<std::string>, const char*> cases[] = {
      {verifyPackageSignature(bytes, signature, encodeBase64("untrusted comment: only\n")),
       "InvalidEncoding"},
      {verifyPackageSignature(bytes, signature, withLine(publicKey, 1, "@@@@")), "InvalidEncoding"},
      {verifyPackageSignature(bytes, signature,
                              withLine(publicKey, 1, alteredRecord(keyRecord, 'E', 41))),
       "InvalidEncoding"},
      {verifyPackageSignature(bytes, signature,
                              withLine(publicKey, 1, alteredRecord(keyRecord, 'X', 42))),
       "UnsupportedAlgorithm"},
      {verifyPackageSignature(bytes, encodeBase64("a\nb\nc\n"), publicKey), "InvalidEncoding"},
      {verifyPackageSignature(bytes, withLine(signature, 1, alteredRecord(sigRecord, 'E', 73)),
                              publicKey),
       "InvalidEncoding"},
      {verifyPackageSignature(bytes, withLine(signature, 2, "comment: no prefix"), publicKey),
       "InvalidEncoding"},
      {verifyPackageSignature(bytes, withLine(signature, 3, globalLine.substr(4)), publicKey),
       "InvalidEncoding"},
      {verifyPackageSignature(bytes, withLine(signature, 1, alteredRecord(sigRecord, 'X', 74)),
                              publicKey),
       "UnsupportedAlgorithm"},
  };
  for (const auto& [status, expected] : cases) {
    ASSERT_FALSE(status) << expected;
    EXPECT_EQ(status.error(), expected);
  }
}

TEST_F(MinisignVerifyTest, ReportsTextsThatDoNotDecode) {
  const std::string publicKey = key.publicKeySetting();
  const auto notBase64 = verifyPackageSignature(bytes, "not base64!", publicKey);
  ASSERT_FALSE(notBase64);
  // Symbol 32 is the space, which comes after the three letters at offsets 0 to 2.
  EXPECT_EQ(notBase64.error(), "Invalid symbol 32, offset 3.");

  const auto unpadded = verifyPackageSignature(bytes, "YWJj\nZA", publicKey);
  ASSERT_FALSE(unpadded);

  // Six characters are one full group of four and two left over, which would need two padding
  // signs.
  const auto missingPadding = verifyPackageSignature(bytes, "YWJjZA", publicKey);
  ASSERT_FALSE(missingPadding);
  EXPECT_EQ(missingPadding.error(), "Invalid padding");

  // This decodes as base64, but the last byte opens a three-byte UTF-8 sequence that never
  // continues.
  const std::string latin1 = encodeBase64("caf\xe9");
  const auto notUtf8 = verifyPackageSignature(bytes, latin1, publicKey);
  ASSERT_FALSE(notUtf8);
  // Searching backwards from position 0 can match at the start only, so this tests a prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(notUtf8.error().rfind("The signature " + latin1 +
                                      " could not be decoded, please check if it is a valid "
                                      "base64 string.",
                                  0),
            0u)
      << notUtf8.error();
}

TEST(Utf8, TellsWellFormedFromMalformed) {
  EXPECT_TRUE(isValidUtf8("plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
  // In order: a lead byte alone, an overlong "/", a surrogate (D800), a value past the last code
  // point (110000), a byte UTF-8 never uses, and a continuation byte alone.
  for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "\x80"}) {
    EXPECT_FALSE(isValidUtf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace quillet::update
