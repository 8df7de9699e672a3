#include <gtest/gtest.h>

#include <string>

#include "router_harness.hpp"
#include "services/clipboard_service.hpp"
#include "services/export_service.hpp"

// The clipboard and export commands refuse a text past their limit before anything else, and
// take one exactly at it. Without a window, a text that passes gets "window not found".
namespace quillet::services {
namespace {

using testing::RouterHarness;

TEST(SizeLimits, ATextAtTheLimitPassesAndOneByteMoreIsRefused) {
  RouterHarness harness;
  const WindowFinder noWindow = [](std::string_view) { return nullptr; };
  registerClipboardService(harness.router, noWindow);
  registerExportService(harness.router, noWindow);
  const struct {
    const char* command;
    const char* textArgument;
    std::size_t limit;
  } cases[] = {
      {"clipboard.write", "text", kMaxClipboardBytes},
      {"conversation.export", "contents", kMaxExportBytes},
  };
  for (const auto& limited : cases) {
    for (const std::size_t size : {limited.limit, limited.limit + 1}) {
      nlohmann::json args{{limited.textArgument, std::string(size, 'x')}};
      if (std::string(limited.command) == "conversation.export") {
        args["suggestedName"] = "conversation.md";
      }
      const auto answer = harness.call(limited.command, args);
      ASSERT_TRUE(answer.failed()) << limited.command << " " << size;
      const bool refusedForSize = answer.error().find("too large") != std::string::npos;
      EXPECT_EQ(refusedForSize, size > limited.limit) << limited.command << ": " << answer.error();
      if (refusedForSize) {
        EXPECT_NE(answer.error().find("at most"), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace quillet::services
