#pragma once

#include <optional>
#include <string>
#include <string_view>

// What may go out as a request header. Names and values reach the network verbatim, so a line
// break would let a value start a header or a request of its own.
namespace quillet::transport {

/// `text` with its ASCII letters in lower case: header names, schemes and hosts compare so.
std::string lowerCase(std::string_view text);

/// Whether `name` is an HTTP token (the only form a field name may take).
bool isHeaderName(std::string_view name);

/// Whether `value` (bytes) can stand as a field value: no NUL, CR or LF.
bool isHeaderValue(std::string_view value);

/// Whether the transport sets the header itself: the connection and the body's framing are
/// its own business, and a caller's value would desynchronise them.
bool isTransportOwnedHeader(std::string_view name);

/// Why a method cannot be sent, or none: it must be a token and not one that fetch forbids.
std::optional<std::string> methodRefusal(std::string_view method);

}  // namespace quillet::transport
