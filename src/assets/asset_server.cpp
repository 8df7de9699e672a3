/*
 * Turns a request URL into a stored asset and wraps it in a response. The URL is reduced to a
 * path, the path is tried under several keys, and the first entry that decompresses becomes the
 * body, with its media type worked out last. The table is only read, so requests share no changing
 * state here.
 */
#include "assets/asset_server.hpp"

#include <array>
#include <optional>

#include "assets/brotli_decode.hpp"
#include "assets/content_type.hpp"
#include "assets/text_decoding.hpp"

namespace quillet::assets {
namespace {

constexpr std::string_view kDocumentPath = "index.html";
constexpr std::string_view kDocumentKey = "/index.html";
constexpr std::string_view kNotFoundPrefix = "asset not found: ";

// The request path relative to the origin: no query or fragment, no trailing slash,
// percent-decoded, without its leading "/", and the document's path when empty.
std::string requestedPath(std::string_view url, std::string_view origin) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view path = url.starts_with(origin) ? url.substr(origin.size()) : "";
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = toUtf8Lossy(percentDecode(path));
  if (decoded.empty()) return std::string(kDocumentPath);
  return decoded.substr(1);
}

struct FoundAsset {
  // Views the table entry's key, not a candidate string, which dies when lookUp returns.
  std::string_view key;
  std::vector<unsigned char> bytes;
};

// The first of the candidate keys that is stored and decompresses.
std::optional<FoundAsset> lookUp(const AssetTable& table, const std::string& path) {
  const std::array<std::string, 4> candidates{
      "/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string(kDocumentKey)};
  for (const auto& key : candidates) {
    const auto* entry = table.find(key);
    if (!entry) continue;
    // An entry that fails to decompress is passed over like a missing one, so the next candidate
    // is tried.
    if (auto bytes = brotliDecompress(entry->compressed)) return FoundAsset{entry->key, *bytes};
  }
  return std::nullopt;
}

}  // namespace

AssetResponse answerAssetRequest(const AssetTable& table, std::string_view url,
                                 std::string_view origin, std::string_view contentSecurityPolicy) {
  const std::string path = requestedPath(url, origin);
  AssetResponse response;
  response.accessControlAllowOrigin = std::string(origin);
  response.contentSecurityPolicy = std::string(contentSecurityPolicy);

  auto found = lookUp(table, path);
  if (!found) {
    const std::string text = std::string(kNotFoundPrefix) + path;
    response.status = 400;
    response.contentType = "text/plain";
    response.body.assign(text.begin(), text.end());
    return response;
  }
  // Tests the key that matched, since a request for "about" may have been served from
  // "/about.html".
  if (found->key.ends_with(".html")) {
    const std::string text = toUtf8Lossy(
        std::string_view(reinterpret_cast<const char*>(found->bytes.data()), found->bytes.size()));
    found->bytes.assign(text.begin(), text.end());
  }
  // Must run before the move below, because it reads the leading bytes.
  response.contentType = std::string(contentTypeFor(path, found->bytes));
  response.body = std::move(found->bytes);
  return response;
}

}  // namespace quillet::assets
