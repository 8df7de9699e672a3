/*
 * Checks how readQuestion turns the JSON arguments of a dialog.ask call into a platform::Question,
 * and how it refuses arguments of the wrong shape. The tests pass their arguments through
 * question(), which fixes the command name and the fallback title, and then compare fields of the
 * returned value. The refusal test instead expects a thrown bridge::ArgumentError whose text names
 * the offending key.
 */
#include "services/dialog_service.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillet::services {
namespace {

using nlohmann::json;
using platform::QuestionKind;

platform::Question question(const json& args) {
  return readQuestion(bridge::Arguments("dialog.ask", args), "Quillet");
}

TEST(ReadQuestion, TakesTheTitleOrTheProductNameAndTheMessage) {
  const auto untitled = question({{"message", "Install 1.2.0?"}});
  EXPECT_EQ(untitled.title, "Quillet");
  EXPECT_EQ(untitled.message, "Install 1.2.0?");
  EXPECT_EQ(question({{"message", "m"}, {"title", "Update"}}).title, "Update");
  // A JSON null title counts as no title, while `false` in the refusal test is an error.
  EXPECT_EQ(question({{"message", "m"}, {"title", nullptr}}).title, "Quillet");
}

TEST(ReadQuestion, ReadsTheKindWithoutRegardToLetterCase) {
  const std::pair<json, QuestionKind> cases[] = {
      {"warning", QuestionKind::kWarning},      {"WARNING", QuestionKind::kWarning},
      {"Error", QuestionKind::kError},          {"info", QuestionKind::kInformation},
      {"question", QuestionKind::kInformation}, {"", QuestionKind::kInformation},
      {nullptr, QuestionKind::kInformation},
  };
  for (const auto& [type, kind] : cases) {
    // The kind travels under `type_`, with the underscore, and the refusal test expects that same
    // spelling in the error text.
    EXPECT_EQ(question({{"message", "m"}, {"type_", type}}).kind, kind) << type;
  }
  EXPECT_EQ(question({{"message", "m"}}).kind, QuestionKind::kInformation);
}

TEST(ReadQuestion, ChoosesTheButtonsFromTheLabelsGiven) {
  struct Case {
    json args;
    // No value here means that the question carries no label, which is not the same as an empty
    // label.
    std::optional<std::string> confirm;
    std::optional<std::string> cancel;
  };
  // The two labels are not symmetrical: a cancel label alone brings in "Ok" as its partner, but a
  // confirm label alone adds no cancel button.
  const Case cases[] = {
      {{{"okButtonLabel", "Yes"}, {"cancelButtonLabel", "No"}}, "Yes", "No"},
      {{{"okButtonLabel", "Install"}}, "Install", std::nullopt},
      {{{"cancelButtonLabel", "Later"}}, "Ok", "Later"},
      // Neither: the toolkit's standard OK button alone.
      {json::object(), std::nullopt, std::nullopt},
  };
  // Binding by value copies the row, so `message` can be added although the table is const.
  for (auto [args, confirm, cancel] : cases) {
    args["message"] = "m";
    const auto asked = question(args);
    EXPECT_EQ(asked.confirmLabel, confirm) << args;
    EXPECT_EQ(asked.cancelLabel, cancel) << args;
  }
}

TEST(ReadQuestion, RefusesMissingOrMistypedArgumentsByName) {
  const std::pair<json, const char*> cases[] = {
      {json::object(), "`message`"},
      {{{"message", 1}}, "`message`"},
      {{{"message", "m"}, {"title", false}}, "`title`"},
      {{{"message", "m"}, {"type_", 3}}, "`type_`"},
      {{{"message", "m"}, {"okButtonLabel", json::array()}}, "`okButtonLabel`"},
      {{{"message", "m"}, {"cancelButtonLabel", json::object()}}, "`cancelButtonLabel`"},
  };
  for (const auto& [args, name] : cases) {
    try {
      question(args);
      // A call that returns normally would otherwise pass unnoticed, because the check on the text
      // sits in the handler.
      ADD_FAILURE() << "accepted " << args;
    } catch (const bridge::ArgumentError& error) {
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace quillet::services
