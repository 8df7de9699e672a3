/*
 * Checks which parts of a request survive a redirect, how origins are derived from addresses, and
 * how acknowledgements are read. The redirect tests send the same three headers through different
 * statuses and targets, then look at the method, the body flag and the headers that remain.
 * Whether credentials are kept depends on the origin rules that a later test checks directly.
 */
#include "transport/redirect_rules.hpp"

#include <gtest/gtest.h>

#include "transport/acknowledgement.hpp"

namespace quillet::transport {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One header is a credential, one describes the body and one is neither, so each rule can be seen
// to drop its own header and leave the others.
const Headers kSent = {{"Authorization", "Bearer sk"},
                       {"Content-Type", "application/json"},
                       {"User-Agent", "QuilletChat/JS 1.0.0"}};

TEST(RedirectRules, MethodAndBodyAsFetchChangesThem) {
  struct Case {
    long status;
    const char* method;
    const char* nextMethod;
    bool keepsBody;
  };
  // 301 and 302 turn POST into GET but leave PUT alone, 303 also changes PUT but not HEAD, and 307
  // and 308 change nothing.
  for (const Case& c : {Case{301, "POST", "GET", false}, Case{302, "POST", "GET", false},
                        Case{303, "POST", "GET", false}, Case{303, "PUT", "GET", false},
                        Case{303, "HEAD", "HEAD", true}, Case{302, "PUT", "PUT", true},
                        Case{307, "POST", "POST", true}, Case{308, "POST", "POST", true}}) {
    const auto next =
        redirectedRequest(c.status, c.method, kSent, "http://a.test/x", "http://a.test/y");
    EXPECT_EQ(next.method, c.nextMethod) << c.status << " " << c.method;
    EXPECT_EQ(next.keepsBody, c.keepsBody) << c.status << " " << c.method;
    const bool hasContentType =
        std::any_of(next.headers.begin(), next.headers.end(),
                    [](const auto& header) { return header.first == "Content-Type"; });
    // Content-Type describes the body, so it has to go whenever the body does.
    EXPECT_EQ(hasContentType, c.keepsBody) << c.status << " " << c.method;
  }
}

TEST(RedirectRules, CredentialsStayWithTheirOrigin) {
  struct Case {
    const char* to;
    bool keepsAuthorization;
  };
  // Letter case and a written default port do not change the origin, so "API.test:80" matches. In
  // the last address "api.test" is only user information before the @, and the host is evil.test.
  for (const Case& c : {Case{"http://API.test:80/v2", true}, Case{"http://api.test/v2?q", true},
                        Case{"https://api.test/v2", false}, Case{"http://api.test:8080/", false},
                        Case{"http://other.test/", false}, Case{"http://api.test.evil/", false},
                        Case{"http://api.test@evil.test/", false}}) {
    // A 307 keeps the method and body, so Content-Type stays and the header count can drop only by
    // the credential, from 3 to 2.
    const auto next = redirectedRequest(307, "POST", kSent, "http://api.test/v1", c.to);
    const bool kept = std::any_of(next.headers.begin(), next.headers.end(), [](const auto& header) {
      return header.first == "Authorization";
    });
    EXPECT_EQ(kept, c.keepsAuthorization) << c.to;
    EXPECT_EQ(next.headers.size(), kSent.size() - (c.keepsAuthorization ? 0 : 1)) << c.to;
  }
}

TEST(RedirectRules, OriginsOfIpv6AndDefaultPorts) {
  // Brackets set off the colons of an IPv6 address from the one before the port. The default port
  // is written out, so that it compares equal to an explicit one.
  EXPECT_EQ(originOf("https://[::1]/x"), "https://[::1]:443");
  EXPECT_EQ(originOf("http://[::1]:8080/x"), "http://[::1]:8080");
  EXPECT_EQ(originOf("http://u:p@Host.test"), "http://host.test:80");
  EXPECT_EQ(originOf("no-authority"), std::nullopt);
}

TEST(Acknowledgement, OnlyTheExactForm) {
  const auto read = parseAcknowledgement("id=12&bytes=1048576");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->id, 12u);
  EXPECT_EQ(read->bytes, 1048576u);
  // The fields must come in this order with nothing after them, not even a space. The long run of
  // nines does not fit in 64 bits and has to fail instead of wrapping round.
  for (const char* bad :
       {"", "id=1", "bytes=1&id=1", "id=&bytes=1", "id=1&bytes=-1", "id=1&bytes=1&x=2",
        "id=1&bytes=99999999999999999999999", "id=x&bytes=1", "id=1&bytes=1 "}) {
    EXPECT_FALSE(parseAcknowledgement(bad)) << bad;
  }
}

}  // namespace
}  // namespace quillet::transport
