/*
 * Checks how asset requests are answered from small in-memory tables, and tests the content type
 * and text decoding helpers on their own. The fixture compresses its contents into blobs, pairs
 * them with paths and builds a table; each request then goes through one helper with a fixed
 * origin and policy. Many rows expect the start document as a fallback body while the content type
 * still follows the requested path, so body and type have to be read as separate results.
 */
#include "assets/asset_server.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/content_type.hpp"
#include "assets/text_decoding.hpp"
#include "test_assets.hpp"

namespace quillet::assets {
namespace {

using quillet::testing::brotliCompress;

constexpr std::string_view kOrigin = "quillet://localhost";
constexpr std::string_view kPolicy = "script-src 'self'";
// 0xFF never occurs in UTF-8, so the served copy, with U+FFFD in its place, shows that the
// document went through lossy decoding.
const std::string kDocument = "<!doctype html><p>doc \xFF</p>";
const std::string kDocumentServed = "<!doctype html><p>doc \xEF\xBF\xBD</p>";
const std::string kScript = "console.log('script')";
// The explicit length, 4 + 4 + 4 bytes, keeps the embedded zeros; without it the string would end
// after "wOF2".
const std::string kFont = std::string("wOF2\0\1\0\0font", 12);
// Begins with the eight-byte PNG signature. It is stored as both .svg and .bin to show when the
// bytes decide the type and when the path does.
const std::string kPng = "\x89PNG\r\n\x1a\n....";

// A table shaped like the real one plus entries that exercise the other lookups.
class AssetServerTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so the blobs must precede the entries that use
  // them, and the entries must precede the table. Entries pick blobs by index: a blob inserted in
  // the middle shifts the later ones.
  std::vector<std::vector<std::uint8_t>> blobs{
      brotliCompress(kDocument), brotliCompress(kScript),
      brotliCompress("body{}"),  brotliCompress(kFont),
      brotliCompress("nested"),  {0x1b, 0x00, 0xff, 0xff},  // not a Brotli stream
      brotliCompress(kPng),      brotliCompress(kPng)};
  std::vector<AssetEntry> entries{
      {"/index.html", blobs[0]},
      {"/assets/index-f2bd618c.js", blobs[1]},
      {"/assets/index-79a88622.css", blobs[2]},
      {"/assets/nunito-v16-latin-regular-06f3af3f.woff2", blobs[3]},
      {"/docs/index.html", blobs[4]},
      {"/corrupt.js", blobs[5]},
      {"/picture.svg", blobs[6]},
      {"/picture.bin", blobs[7]},
  };
  AssetTable table{entries};

  AssetResponse get(std::string_view url) {
    return answerAssetRequest(table, url, kOrigin, kPolicy);
  }
};

std::string bodyText(const AssetResponse& response) {
  // Building from a range keeps zero bytes, which the font comparison depends on.
  return std::string(response.body.begin(), response.body.end());
}

struct LookupCase {
  // Shown by SCOPED_TRACE, so a failure inside the shared loop names its row.
  const char* label;
  std::string url;
  std::string body;
  std::string contentType;
};

TEST_F(AssetServerTest, AnswersEachRequestAsTheLookupOrderSays) {
  // Some paths traced: "/docs/" finds "/docs/index.html" and yields "nested"; "nunito%2Dv16"
  // decodes to "nunito-v16" and then matches its stored key; "/assets/missing.js" matches nothing
  // and gets the document, yet stays text/javascript. The font's type cannot come from its
  // extension, since the extension lookup tested below gives text/html for .woff2.
  const std::vector<LookupCase> cases{
      {"bare origin", "quillet://localhost", kDocumentServed, "text/html"},
      {"root", "quillet://localhost/", kDocumentServed, "text/html"},
      {"document", "quillet://localhost/index.html", kDocumentServed, "text/html"},
      {"key plus .html", "quillet://localhost/index", kDocumentServed, "text/html"},
      {"route without asset", "quillet://localhost/settings", kDocumentServed, "text/html"},
      {"missing script keeps its type", "quillet://localhost/assets/missing.js", kDocumentServed,
       "text/javascript"},
      {"missing minified script keeps its type", "quillet://localhost/assets/missing.min.js",
       kDocumentServed, "text/javascript"},
      {"query and fragment ignored", "quillet://localhost/assets/index-f2bd618c.js?v=2#top",
       kScript, "text/javascript"},
      {"fragment before query", "quillet://localhost/assets/index-f2bd618c.js#a?b", kScript,
       "text/javascript"},
      {"style sheet", "quillet://localhost/assets/index-79a88622.css", "body{}", "text/css"},
      {"percent-encoded font path",
       "quillet://localhost/assets/nunito%2Dv16-latin-regular-06f3af3f.woff2", kFont,
       "application/font-woff"},
      {"folder with trailing slash", "quillet://localhost/docs/", "nested", "text/html"},
      {"corrupt entry counts as absent", "quillet://localhost/corrupt.js", kDocumentServed,
       "text/javascript"},
      {"other origin gets the document", "https://example.com/assets/index-f2bd618c.js",
       kDocumentServed, "text/html"},
      {"malformed percent escapes stay literal", "quillet://localhost/%ZZ%4", kDocumentServed,
       "text/html"},
      {"invalid UTF-8 after decoding", "quillet://localhost/%FF%FE.txt", kDocumentServed,
       "text/plain"},
      {"svg is never sniffed", "quillet://localhost/picture.svg", kPng, "image/svg+xml"},
      {"signature beats extension", "quillet://localhost/picture.bin", kPng, "image/png"},
      {"very long path", "quillet://localhost/" + std::string(200000, 'a'), kDocumentServed,
       "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto response = get(c.url);
    // Fallback answers also carry 200, so the status does not tell a page whether its asset
    // exists.
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, c.contentType);
    EXPECT_EQ(response.accessControlAllowOrigin, kOrigin);
    EXPECT_EQ(response.contentSecurityPolicy, kPolicy);
    EXPECT_EQ(bodyText(response), c.body);
  }
}

// This table has no "/index.html", which removes the fallback the fixture's rows lean on.
TEST(AssetServer, AnswersFourHundredOnlyWhenEvenTheDocumentIsMissing) {
  const auto script = brotliCompress("x");
  const std::vector<AssetEntry> entries{{"/app.js", script}};
  const AssetTable table{entries};

  const auto found = answerAssetRequest(table, "quillet://localhost/app.js", kOrigin, kPolicy);
  EXPECT_EQ(found.status, 200);

  // The message shows the path after processing: the leading slash and "?q" are gone and "%20" has
  // become a space. The type is text/plain despite the .js ending.
  const auto missing =
      answerAssetRequest(table, "quillet://localhost/a%20b/c.js?q", kOrigin, kPolicy);
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.contentType, "text/plain");
  // Error answers carry the same origin and policy as successful ones.
  EXPECT_EQ(missing.accessControlAllowOrigin, kOrigin);
  EXPECT_EQ(missing.contentSecurityPolicy, kPolicy);
  EXPECT_EQ(bodyText(missing), "asset not found: a b/c.js");

  // An empty path is reported under the name it stands for, index.html.
  const auto root = answerAssetRequest(table, "quillet://localhost/", kOrigin, kPolicy);
  EXPECT_EQ(bodyText(root), "asset not found: index.html");
}

TEST(ContentType, ExtensionTableAndFallback) {
  // Unlisted extensions and names without one fall back to text/html. Matching is case-sensitive:
  // "a.js" is a script, "a.JS" is not.
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.bin", "application/octet-stream"},
      {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},
      {"a.woff2", "text/html"},
      {"no-extension", "text/html"},
      {"dir.v1/file", "text/html"},
      {"a.JS", "text/html"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(contentTypeByExtension(path), type) << path;
  }
}

TEST(TextDecoding, PercentDecodingAndLossyUtf8) {
  // Hex digits count in either case. Incomplete or non-hex escapes pass through unchanged, as the
  // next three checks show.
  EXPECT_EQ(percentDecode("a%2Db%2db"), "a-b-b");
  EXPECT_EQ(percentDecode("%"), "%");
  EXPECT_EQ(percentDecode("%4"), "%4");
  EXPECT_EQ(percentDecode("%G1x"), "%G1x");
  // Decoding works byte by byte; these three escapes together form the euro sign.
  EXPECT_EQ(percentDecode("%E2%82%AC"), "\xE2\x82\xAC");

  EXPECT_EQ(toUtf8Lossy("plain \xE2\x82\xAC"), "plain \xE2\x82\xAC");
  EXPECT_EQ(toUtf8Lossy("\xFF"), "\xEF\xBF\xBD");
  // A truncated sequence is one replacement; the byte that broke it starts afresh.
  EXPECT_EQ(toUtf8Lossy("\xE2\x82x"), "\xEF\xBF\xBDx");
  // Encoded surrogates and overlong forms are invalid.
  EXPECT_EQ(toUtf8Lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // 0xC0 can never start a sequence, so it is replaced alone and 0xAF, a stray continuation byte,
  // gets its own replacement.
  EXPECT_EQ(toUtf8Lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // These three bytes are a valid start of a four-byte character cut off by the end of input,
  // hence one replacement and not three.
  EXPECT_EQ(toUtf8Lossy("\xF0\x9F\x98"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quillet::assets
