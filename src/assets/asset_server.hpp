#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_table.hpp"

namespace quillet::assets {

// What the host answers to one request of the web view for a URL of the document origin.
struct AssetResponse {
  int status = 200;
  std::string contentType;
  std::string accessControlAllowOrigin;
  std::string contentSecurityPolicy;
  std::vector<unsigned char> body;
};

/// Answers a request for `url` from `table`. `origin` is the document origin without a
/// trailing slash ("quillet://localhost"); every answer carries `contentSecurityPolicy`.
/// Every request gets an answer; a path without an asset falls back to the document, and only
/// when even that is unavailable is it a 400.
AssetResponse answerAssetRequest(const AssetTable& table, std::string_view url,
                                 std::string_view origin, std::string_view contentSecurityPolicy);

}  // namespace quillet::assets
