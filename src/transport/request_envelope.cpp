/*
 * Turns the one byte string sent by the document into a TransportRequest, or into a Refusal at the
 * first rule it breaks. parseEnvelope works from the outside in: lengths, JSON shape, target,
 * method, then each header in turn. The body is not copied; the result holds its offset and
 * length, so the caller needs the envelope to reach the bytes. targetRefusal also checks redirect
 * targets, so each hop obeys the same rules.
 */
#include "transport/request_envelope.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>

#include "transport/header_rules.hpp"

namespace quillet::transport {
namespace {

// Header values travel as JSON text whose characters stand for bytes (as fetch's byte strings
// do); a character beyond U+00FF has no byte to stand for.
std::optional<std::string> bytesOfLatin1Text(std::string_view utf8) {
  std::string bytes;
  bytes.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead < 0x80) {
      bytes.push_back(static_cast<char>(lead));
    } else if ((lead == 0xC2 || lead == 0xC3) && at + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[++at]);
      // U+00E9 arrives as C3 A9: 03 shifted left by six gives C0, and 29 from the second byte
      // makes E9. The second byte is not checked, since the JSON parser accepts only valid UTF-8.
      bytes.push_back(static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F)));
    } else {
      // Any other lead byte, or a C2 or C3 with nothing after it, has no single byte to become.
      return std::nullopt;
    }
  }
  return bytes;
}

// The caller must have checked that four bytes are there. 00 00 01 02 reads as 258.
std::uint32_t readLength(std::string_view bytes) {
  std::uint32_t length = 0;
  for (std::size_t i = 0; i < kLengthPrefixBytes; ++i) {
    // Without the cast, a byte from 0x80 up could be negative as a char and overwrite the higher
    // bits.
    length = (length << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return length;
}

// dump quotes the name and escapes control characters, so a malformed name can be shown in a
// message.
std::string asJsonText(std::string_view name) { return nlohmann::json(std::string(name)).dump(); }

}  // namespace

std::string targetRefusal(std::string_view url) {
  const auto colon = url.find(':');
  const std::string scheme = lowerCase(url.substr(0, colon));
  if (colon == std::string_view::npos || (scheme != "http" && scheme != "https")) {
    return "the transport only sends http and https requests";
  }
  const std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/') {
    return "the target URL has no host";
  }
  const bool hasControl = std::any_of(url.begin(), url.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
  if (hasControl) return "the target URL contains spaces or control characters";
  return {};
}

ParsedRequest parseEnvelope(std::string_view envelope, const Limits& limits) {
  if (envelope.size() < kLengthPrefixBytes) return Refusal{"the request envelope is truncated"};
  const std::size_t descriptionLength = readLength(envelope);
  if (descriptionLength > limits.maxDescriptionBytes) {
    return Refusal{"the request description is too large"};
  }
  // The subtraction cannot wrap, because the envelope is already known to hold the prefix.
  if (envelope.size() - kLengthPrefixBytes < descriptionLength) {
    return Refusal{"the request envelope is truncated"};
  }
  TransportRequest request;
  request.bodyOffset = kLengthPrefixBytes + descriptionLength;
  request.bodyLength = envelope.size() - request.bodyOffset;
  if (request.bodyLength > limits.maxBodyBytes) {
    return Refusal{"the request body is larger than " + std::to_string(limits.maxBodyBytes >> 20) +
                   " MiB"};
  }

  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
  // fails the next check.
  const auto description =
      nlohmann::json::parse(envelope.substr(kLengthPrefixBytes, descriptionLength), nullptr, false);
  if (!description.is_object() || !description.contains("url") || !description["url"].is_string() ||
      !description.contains("method") || !description["method"].is_string() ||
      (description.contains("headers") && !description["headers"].is_array())) {
    return Refusal{"the request description is malformed"};
  }
  request.url = description["url"].get<std::string>();
  if (std::string why = targetRefusal(request.url); !why.empty()) return Refusal{why};
  request.method = description["method"].get<std::string>();
  if (auto why = methodRefusal(request.method)) return Refusal{*why};
  // The upper-case copy serves the comparison and the message; request.method keeps the spelling
  // it came with.
  const std::string upperMethod = [&] {
    std::string upper(request.method);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
  }();
  if ((upperMethod == "GET" || upperMethod == "HEAD") && request.bodyLength > 0) {
    return Refusal{"a " + upperMethod + " request cannot have a body"};
  }

  const nlohmann::json headers = description.value("headers", nlohmann::json::array());
  if (headers.size() > limits.maxHeaderCount) return Refusal{"the request has too many headers"};
  for (const auto& pair : headers) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return Refusal{"the request description is malformed"};
    }
    const std::string name = pair[0].get<std::string>();
    if (!isHeaderName(name))
      return Refusal{"the header name " + asJsonText(name) + " is not valid"};
    std::optional<std::string> value = bytesOfLatin1Text(pair[1].get<std::string>());
    if (!value || !isHeaderValue(*value)) {
      return Refusal{"the value of the header " + asJsonText(name) +
                     " contains a line break or a character that cannot be sent"};
    }
    if (isTransportOwnedHeader(name)) {
      return Refusal{"the header " + asJsonText(name) + " is set by the transport itself"};
    }
    // The comparison is textual, so "05" is refused for a five-byte body. A matching header is
    // dropped rather than copied, and repeated ones are each checked.
    if (lowerCase(name) == "content-length") {
      if (*value != std::to_string(request.bodyLength)) {
        return Refusal{"the Content-Length header does not match the body"};
      }
      continue;
    }
    request.headers.emplace_back(name, std::move(*value));
  }
  return request;
}

}  // namespace quillet::transport
