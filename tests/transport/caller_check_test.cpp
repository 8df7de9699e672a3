/*
 * Checks the rule that decides whether a request comes from the application's own page. Starting
 * from facts that are accepted, each refused case changes a single one, so the refusal can be put
 * down to that change. An empty optional means the caller is served, and a value means it is
 * refused.
 */
#include "transport/caller_check.hpp"

#include <gtest/gtest.h>

namespace quillet::transport {
namespace {

constexpr std::string_view kOrigin = "quillet://localhost";

CallerFacts ownDocument() {
  // The baseline has no Origin header, so the Referer has to vouch for the caller.
  return {.fromMainWebView = true,
          .topDocumentUri = "quillet://localhost/index.html",
          .method = "POST",
          .originHeader = std::nullopt,
          .refererHeader = "quillet://localhost/index.html"};
}

TEST(CallerCheck, ServesOnlyTheMainWindowsOwnDocument) {
  EXPECT_EQ(callerRefusal(ownDocument(), kOrigin), std::nullopt);
  CallerFacts withOwnOrigin = ownDocument();
  withOwnOrigin.originHeader = "quillet://localhost";
  EXPECT_EQ(callerRefusal(withOwnOrigin, kOrigin), std::nullopt);

  struct Case {
    const char* label;
    CallerFacts facts;
  };
  Case cases[] = {
      {"another web view", ownDocument()},
      {"another page in the main window", ownDocument()},
      {"a look-alike origin", ownDocument()},
      {"a GET", ownDocument()},
      {"a frame of another origin", ownDocument()},
      {"an opaque origin", ownDocument()},
      {"no Referer", ownDocument()},
      {"a Referer of another origin", ownDocument()},
      {"a look-alike Referer", ownDocument()},
  };
  // The indexes follow the order of the labels above, so a case inserted in the middle shifts
  // them.
  cases[0].facts.fromMainWebView = false;
  cases[1].facts.topDocumentUri = "https://example.com/";
  // This address begins with the text of kOrigin, so comparing prefixes without checking where the
  // host ends would accept it.
  cases[2].facts.topDocumentUri = "quillet://localhost.example.com/";
  cases[3].facts.method = "GET";
  cases[4].facts.originHeader = "https://example.com";
  // The word "null" is what browsers send for an opaque origin. It differs from a missing header,
  // which the baseline shows to be acceptable.
  cases[5].facts.originHeader = "null";
  cases[6].facts.refererHeader = std::nullopt;
  // The own origin appears here inside the path, which a search anywhere in the string would
  // match.
  cases[7].facts.refererHeader = "https://example.com/quillet://localhost/";
  cases[8].facts.refererHeader = "quillet://localhost.example.com/";
  for (const Case& c : cases) EXPECT_NE(callerRefusal(c.facts, kOrigin), std::nullopt) << c.label;
}

}  // namespace
}  // namespace quillet::transport
