/*
 * Passes JSON values and strings straight to the parsing functions, with no server or files, and
 * compares the parsed fields or the error texts. It covers the inputs of an update check: the
 * manifest, the variables in endpoint URLs and the updater settings, including the section
 * compiled into the program.
 */
#include "update/update_manifest.hpp"

#include <gtest/gtest.h>

#include "update/endpoint_template.hpp"
#include "update/updater_settings.hpp"

namespace quillet::update {
namespace {

using nlohmann::json;

// Has both members, since an entry without its signature is refused below.
const json kEntry = {{"url", "https://example.test/p.tar.gz"}, {"signature", "c2ln"}};

TEST(UpdateManifest, ReadsPerTargetAndSharedManifests) {
  // The top-level `url` has no signature, which would be an error by itself, but passes because
  // `platforms` is there. The unknown `extra` is ignored.
  const auto perTarget = readUpdateManifest({{"version", "v1.2.0-beta.1"},
                                             {"notes", "Fixes"},
                                             {"pub_date", "2024-03-01T21:30:15.250+02:00"},
                                             {"platforms", {{"linux-x86_64", kEntry}}},
                                             {"url", "https://example.test/ignored"},
                                             {"extra", 1}});
  ASSERT_TRUE(perTarget) << perTarget.error();
  EXPECT_EQ(perTarget->version.toString(), "1.2.0-beta.1");
  EXPECT_EQ(perTarget->notes, "Fixes");
  // +02:00 is 2 * 3600 = 7200 seconds.
  EXPECT_EQ(perTarget->pubDate->offsetSeconds, 7200);
  EXPECT_EQ(perTarget->platforms->at("linux-x86_64").url, "https://example.test/p.tar.gz");

  // `name` may take the place of `version`, both leading `v`s are dropped, and a null `notes`
  // reads as absent.
  const auto shared = readUpdateManifest({{"name", "vv2.0.0"},
                                          {"notes", nullptr},
                                          {"url", "https://example.test/p.tar.gz"},
                                          {"signature", "c2ln"}});
  ASSERT_TRUE(shared) << shared.error();
  EXPECT_EQ(shared->version.toString(), "2.0.0");
  EXPECT_FALSE(shared->notes);
  EXPECT_FALSE(shared->platforms);
}

TEST(UpdateManifest, NamesWhatIsWrong) {
  // Pairs a manifest with the start of its error. An empty `platforms` object satisfies the need
  // for a package, so that only the field under test is wrong. `version` and `name` are one field
  // under two names, so giving both is a duplicate even when the values agree. A top-level `url`
  // is validated even beside `platforms`, as the `relative/path` case shows.
  const std::pair<json, std::string> cases[] = {
      {{{"url", "https://a.test/"}, {"signature", "s"}}, "missing field `version`"},
      {{{"version", "1.0.0"}, {"name", "1.0.0"}, {"platforms", json::object()}},
       "duplicate field `version`"},
      {{{"version", "1.0"}, {"platforms", json::object()}}, "invalid version `1.0`: "},
      {{{"version", "1.0.0"}, {"pub_date", "yesterday"}, {"platforms", json::object()}},
       "invalid value for `pub_date`: "},
      {{{"version", "1.0.0"}, {"signature", "s"}},
       "the `url` field was not set on the updater response"},
      {{{"version", "1.0.0"}, {"url", "https://a.test/"}},
       "the `signature` field was not set on the updater response"},
      {{{"version", "1.0.0"}, {"notes", 5}, {"platforms", json::object()}},
       "invalid type: integer `5`, expected a string for `notes`"},
      {{{"version", 1}, {"platforms", json::object()}}, "invalid type: integer `1`"},
      {{{"version", "1.0.0"}, {"platforms", json::array()}}, "invalid type: sequence"},
      {{{"version", "1.0.0"}, {"platforms", {{"linux-x86_64", {{"url", "https://a.test/"}}}}}},
       "missing field `signature` in `platforms.linux-x86_64`"},
      {{{"version", "1.0.0"}, {"platforms", {{"x", {{"url", "no-url"}, {"signature", "s"}}}}}},
       "invalid URL `no-url`"},
      {{{"version", "1.0.0"}, {"platforms", json::object()}, {"url", "relative/path"}},
       "invalid URL `relative/path`"},
      {json::array(), "invalid type: sequence, expected a map"},
  };
  for (const auto& [value, expected] : cases) {
    const auto manifest = readUpdateManifest(value);
    ASSERT_FALSE(manifest) << value.dump();
    // Only the prefix is compared, so texts such as "invalid version `1.0`: " may go on with a
    // detail.
    EXPECT_EQ(manifest.error().substr(0, expected.size()), expected) << manifest.error();
  }
}

TEST(EndpointTemplate, ReplacesBothSpellingsOfEveryVariable) {
  // The order is current version, target, architecture.
  const EndpointVariables values{"1.1.3", "linux", "x86_64"};
  // %7B and %7D are the percent-encoded braces, so a template is still recognised after URL
  // encoding.
  EXPECT_EQ(substituteEndpointVariables(
                "https://h/{{target}}/{{arch}}/{{current_version}}?t={{target}}&a=%7B%7Barch%7D%7D",
                values),
            "https://h/linux/x86_64/1.1.3?t=linux&a=x86_64");
  // An unknown name such as `{{other}}` stays in the URL as it is.
  EXPECT_EQ(substituteEndpointVariables("https://h/%7B%7Bcurrent_version%7D%7D/{{other}}", values),
            "https://h/1.1.3/{{other}}");
}

TEST(UpdaterSettings, AcceptsHttpsEndpointsOnly) {
  const auto good =
      readUpdaterSettings({{"endpoints", {"https://a.test/downloads/latest.json"}},
                           {"pubkey", "abc"},
                           {"windows", {{"install-mode", "quiet"}, {"installer-args", {"/S"}}}}});
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->windows.installMode, "quiet");
  EXPECT_EQ(good->windows.installerArgs, std::vector<std::string>{"/S"});

  // One http endpoint refuses the whole list, even after a valid https one.
  const auto http =
      readUpdaterSettings({{"endpoints", {"https://a.test/", "http://a.test/"}}, {"pubkey", ""}});
  ASSERT_FALSE(http);
  EXPECT_EQ(http.error(), "The configured updater endpoint must use the `https` protocol.");

  // These two cases check the refusal alone, not its wording.
  EXPECT_FALSE(readUpdaterSettings({{"endpoints", {"not a url"}}, {"pubkey", ""}}));
  EXPECT_FALSE(readUpdaterSettings(
      {{"endpoints", json::array()}, {"pubkey", ""}, {"windows", {{"installMode", "loud"}}}}));
}

TEST(UpdaterSettings, CompiledSectionIsValid) {
  // The built-in section goes through the same reader as the hand-written settings above, so one
  // that breaks its rules fails here.
  const auto settings = readUpdaterSettings(compiledUpdaterSection());
  ASSERT_TRUE(settings) << settings.error();
  // These sizes pin the built-in section: adding an endpoint or using a key text of another length
  // means changing this test too.
  EXPECT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->pubkey.size(), 152u);
}

}  // namespace
}  // namespace quillet::update
