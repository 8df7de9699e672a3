/*
 * Builds request envelopes by hand and feeds them to parseEnvelope, which answers with either a
 * TransportRequest or a Refusal. An envelope is a four-byte length, that many bytes of JSON
 * description, then the body. One test follows an accepted request, a table goes through refusals
 * under small limits, and the last checks what a refusal may say about a header.
 */
#include "transport/request_envelope.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

namespace quillet::transport {
namespace {

std::string envelope(const nlohmann::json& description, const std::string& body = "") {
  const std::string text = description.dump();
  std::string out;
  // The highest byte goes first: a description of 300 bytes (0x12C) gives 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((text.size() >> shift) & 0xFF));
  }
  return out + text + body;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// Headers travel as a list of name and value pairs, which keeps their order and lets a name occur
// twice; a JSON object could do neither for sure.
nlohmann::json post(const Headers& headers, std::string url = "https://api.example.com/v1/x") {
  nlohmann::json pairs = nlohmann::json::array();
  for (const auto& [name, value] : headers) pairs.push_back(nlohmann::json::array({name, value}));
  return {{"url", url}, {"method", "POST"}, {"headers", pairs}};
}

// An accepted request gives an empty text, in which no expected fragment can be found, so the
// refusal checks fail if something gets through.
std::string refusalOf(const ParsedRequest& parsed) {
  const auto* refusal = std::get_if<Refusal>(&parsed);
  return refusal ? refusal->message : "";
}

TEST(RequestEnvelope, CarriesTheHeadersAsBytesAndLocatesTheBody) {
  const std::string body = "{\"model\": \"gpt\"}";
  // The stated length, 16, matches the body. A wrong one is refused, as the table below shows, and
  // a right one is dropped from the headers.
  const std::string text = envelope(post({{"Content-Length", std::to_string(body.size())},
                                          {"authorization", "Bearer sk-\u00e9"},
                                          {"user-agent", "QuilletChat/JS 1.0.0"}}),
                                    body);
  const auto parsed = parseEnvelope(text);
  ASSERT_TRUE(std::holds_alternative<TransportRequest>(parsed)) << refusalOf(parsed);
  const auto& request = std::get<TransportRequest>(parsed);
  EXPECT_EQ(request.url, "https://api.example.com/v1/x");
  EXPECT_EQ(request.method, "POST");
  // Content-Length is the transport's to write from the body; é goes out as one byte.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"authorization", "Bearer sk-\xe9"}, {"user-agent", "QuilletChat/JS 1.0.0"}};
  EXPECT_EQ(request.headers, expected);
  // The offset counts from the start of the whole envelope: four length bytes plus the
  // description.
  EXPECT_EQ(text.substr(request.bodyOffset, request.bodyLength), body);
}

TEST(RequestEnvelope, RefusesWhatCannotBeSentSafely) {
  // Low limits let short cases cross them: a body of 17 bytes against 16, three headers against
  // two, and a value of 5000 characters against a description of 4096 bytes.
  const Limits small{.maxDescriptionBytes = 4096, .maxBodyBytes = 16, .maxHeaderCount = 2};
  struct Case {
    const char* label;
    std::string envelope;
    const char* refusal;
  };
  // The raw cases give their size because they contain NULs. "length beyond the end" announces 256
  // bytes and brings 2; "not JSON" announces 3 and brings 3, so it gets past the length check and
  // fails in parsing. "wrong Content-Length" says 3 for a body of 4 bytes.
  const Case cases[] = {
      {"file target", envelope(post({}, "file:///etc/passwd")), "only sends http and https"},
      {"own scheme", envelope(post({}, "quillet://localhost/index.html")),
       "only sends http and https"},
      {"ftp target", envelope(post({}, "ftp://example.com/")), "only sends http and https"},
      {"no host", envelope(post({}, "http:///path")), "has no host"},
      {"space in URL", envelope(post({}, "http://a b/")), "spaces or control"},
      {"CR LF in a value", envelope(post({{"x-a", "1\r\nX-Injected: 2"}})), "line break"},
      {"LF in a name", envelope(post({{"x-a\nb", "1"}})), "is not valid"},
      {"empty name", envelope(post({{"", "1"}})), "is not valid"},
      {"NUL in a value", envelope(post({{"x-a", std::string("a\0b", 3)}})), "line break"},
      {"character beyond a byte", envelope(post({{"authorization", "Bearer \u201ckey\u201d"}})),
       "line break"},
      {"framing header", envelope(post({{"Transfer-Encoding", "chunked"}})), "transport itself"},
      {"host header", envelope(post({{"host", "elsewhere"}})), "transport itself"},
      {"wrong Content-Length", envelope(post({{"content-length", "3"}}), "four"), "does not match"},
      {"TRACE", envelope({{"url", "http://a/"}, {"method", "TRACE"}}), "not allowed"},
      {"method with a space", envelope({{"url", "http://a/"}, {"method", "GET /x"}}), "token"},
      {"GET with a body", envelope({{"url", "http://a/"}, {"method", "GET"}}, "x"),
       "cannot have a body"},
      {"HEAD with a body", envelope({{"url", "http://a/"}, {"method", "HEAD"}}, "x"),
       "cannot have a body"},
      {"body over the limit", envelope(post({}), std::string(17, 'x')), "larger than"},
      {"too many headers", envelope(post({{"a", "1"}, {"b", "2"}, {"c", "3"}})), "too many"},
      {"description over the limit", envelope(post({{"a", std::string(5000, 'x')}})), "too large"},
      {"length beyond the end", std::string("\0\0\1\0{}", 6), "truncated"},
      {"shorter than its length", std::string("\0\0", 2), "truncated"},
      {"not JSON", std::string("\0\0\0\3{x}", 7), "malformed"},
      {"headers not pairs",
       envelope({{"url", "http://a/"}, {"method", "POST"}, {"headers", {"a"}}}), "malformed"},
      {"URL not a string", envelope({{"url", 1}, {"method", "POST"}}), "malformed"},
  };
  for (const Case& c : cases) {
    // Only a fragment of each message is compared, enough to tell that the refusal came for the
    // intended reason.
    EXPECT_NE(refusalOf(parseEnvelope(c.envelope, small)).find(c.refusal), std::string::npos)
        << c.label << ": " << refusalOf(parseEnvelope(c.envelope, small));
  }
}

TEST(RequestEnvelope, NeverEchoesAHeaderValue) {
  // The line break at the end of the value is what gets this request refused.
  const auto parsed = parseEnvelope(envelope(post({{"authorization", "Bearer sk-secret\n"}})));
  EXPECT_EQ(refusalOf(parsed).find("sk-secret"), std::string::npos);
  // The header's name must appear, so the message still says where the trouble is. This also fails
  // if the request was accepted, which the check above would let pass.
  EXPECT_NE(refusalOf(parsed).find("authorization"), std::string::npos);
}

}  // namespace
}  // namespace quillet::transport
