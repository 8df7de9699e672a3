/*
 * Picks a media type from a body's leading bytes or, failing that, from the path's extension. Both
 * lookups scan constant tables in order and return the first match. The results are views of
 * string literals, so they stay valid after the path and body are gone.
 */
#include "assets/content_type.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace quillet::assets {
namespace {

struct Signature {
  // Where the magic starts in the body: "WEBP" sits at byte 8, behind the RIFF tag and size, and
  // "ftyp" at byte 4, behind the box size.
  std::size_t offset;
  // A magic containing a zero byte needs an explicit length, because a view built from a plain
  // literal ends at the first zero.
  std::string_view magic;
  std::string_view type;
};

// Leading bytes of the binary formats the interface could ever ship. Text formats are not
// sniffed: their type comes from the extension.
constexpr std::array kSignatures{
    Signature{0, "wOF2", "application/font-woff"},
    Signature{0, "wOFF", "application/font-woff"},
    Signature{0, std::string_view("\x00\x01\x00\x00\x00", 5), "application/font-sfnt"},
    Signature{0, "OTTO", "application/font-sfnt"},
    Signature{0, "\x89PNG\r\n\x1a\n", "image/png"},
    Signature{0, "\xFF\xD8\xFF", "image/jpeg"},
    Signature{0, "GIF87a", "image/gif"},
    Signature{0, "GIF89a", "image/gif"},
    Signature{8, "WEBP", "image/webp"},
    Signature{0, std::string_view("\x00\x00\x01\x00", 4), "image/x-icon"},
    Signature{0, "BM", "image/bmp"},
    Signature{0, "%PDF", "application/pdf"},
    Signature{0, "PK\x03\x04", "application/zip"},
    Signature{0, "\x1F\x8B", "application/gzip"},
    Signature{0, std::string_view("\x00\x61\x73\x6D", 4), "application/wasm"},
    Signature{4, "ftyp", "video/mp4"},
    Signature{0, "OggS", "audio/ogg"},
    Signature{0, "ID3", "audio/mpeg"},
    Signature{0, "fLaC", "audio/x-flac"},
};

struct ExtensionType {
  // Written without the dot and in lower case; the comparison is exact, so "JS" does not match
  // "js".
  std::string_view extension;
  std::string_view type;
};

constexpr std::array kExtensionTypes{
    ExtensionType{"css", "text/css"},
    ExtensionType{"less", "text/css"},
    ExtensionType{"sass", "text/css"},
    ExtensionType{"styl", "text/css"},
    ExtensionType{"csv", "text/csv"},
    ExtensionType{"html", "text/html"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"js", "text/javascript"},
    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"json", "application/json"},
    ExtensionType{"jsonld", "application/ld+json"},
    ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"bin", "application/octet-stream"},
    ExtensionType{"rtf", "application/rtf"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"txt", "text/plain"},
};

constexpr std::string_view kFallbackType = "text/html";

bool hasSignature(std::span<const unsigned char> body, const Signature& signature) {
  // Keeps the comparison inside the body: "WEBP" at offset 8 needs at least 12 bytes, and an empty
  // body matches nothing.
  if (body.size() < signature.offset + signature.magic.size()) return false;
  // Where char is signed, 0x89 would be -119 on one side and 137 on the other, so the magic's byte
  // is converted first.
  return std::equal(signature.magic.begin(), signature.magic.end(),
                    body.begin() + static_cast<std::ptrdiff_t>(signature.offset),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

}  // namespace

std::optional<std::string_view> contentTypeBySignature(std::span<const unsigned char> body) {
  for (const auto& signature : kSignatures) {
    if (hasSignature(body, signature)) return signature.type;
  }
  return std::nullopt;
}

std::string_view contentTypeByExtension(std::string_view path) {
  // Only the last dot counts: "app.min.js" gives "js". A dot in a directory name, as in
  // "v1.2/page", gives "2/page", which matches no entry and ends at the fallback.
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return kFallbackType;
  const auto extension = path.substr(dot + 1);
  for (const auto& entry : kExtensionTypes) {
    if (entry.extension == extension) return entry.type;
  }
  return kFallbackType;
}

std::string_view contentTypeFor(std::string_view path, std::span<const unsigned char> body) {
  // SVG is text, so its leading characters are not tested against the binary signatures and the
  // extension alone decides.
  if (!path.ends_with(".svg")) {
    if (const auto sniffed = contentTypeBySignature(body)) return *sniffed;
  }
  return contentTypeByExtension(path);
}

}  // namespace quillet::assets
