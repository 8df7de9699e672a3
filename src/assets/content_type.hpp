#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace quillet::assets {

/// The media type a file signature at the start of `body` announces (fonts, images, archives,
/// media, WebAssembly), or nullopt when no signature matches.
std::optional<std::string_view> contentTypeBySignature(std::span<const unsigned char> body);

/// The media type for the text after the last "." of `path`; text/html for anything unknown.
std::string_view contentTypeByExtension(std::string_view path);

/// Signature first (unless the path names an SVG file), then the extension table.
std::string_view contentTypeFor(std::string_view path, std::span<const unsigned char> body);

}  // namespace quillet::assets
