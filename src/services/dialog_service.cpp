#include "services/dialog_service.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace quillet::services {
namespace {

using platform::QuestionKind;

struct KindName {
  std::string_view name;
  QuestionKind kind;
};

// Any other text, or none, asks an information question.
constexpr std::array kKindNames{
    KindName{"warning", QuestionKind::kWarning},
    KindName{"error", QuestionKind::kError},
};

// The confirm button's label when only the cancel label is given.
constexpr const char* kFallbackConfirmLabel = "Ok";

QuestionKind kindFromText(const std::optional<std::string>& text) {
  if (!text) return QuestionKind::kInformation;
  std::string lower = *text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  for (const auto& entry : kKindNames) {
    if (entry.name == lower) return entry.kind;
  }
  return QuestionKind::kInformation;
}

void ask(bridge::CommandRequest& request, const WindowFinder& findWindow,
         const std::string& defaultTitle) {
  const platform::Question question = readQuestion(request.args, defaultTitle);
  platform::Window* window = findWindow(request.caller.windowLabel);
  if (!window) {
    request.responder.reject("window not found: " + request.caller.windowLabel);
    return;
  }
  // The dialog may outlive this call by minutes; the responder waits with it.
  auto responder = std::make_shared<bridge::Responder>(std::move(request.responder));
  window->ask(question, [responder](bool confirmed) { responder->resolve(confirmed); });
}

}  // namespace

platform::Question readQuestion(const bridge::Arguments& args, std::string_view defaultTitle) {
  platform::Question question;
  question.message = args.string("message");
  question.title = args.optionalString("title").value_or(std::string(defaultTitle));
  question.kind = kindFromText(args.optionalString("type_"));
  auto confirm = args.optionalString("okButtonLabel");
  auto cancel = args.optionalString("cancelButtonLabel");
  // Neither label: the toolkit's standard OK alone. A cancel label alone still needs a
  // confirm button beside it.
  if (cancel && !confirm) confirm = kFallbackConfirmLabel;
  question.confirmLabel = std::move(confirm);
  question.cancelLabel = std::move(cancel);
  return question;
}

void registerDialogService(bridge::CommandRouter& router, WindowFinder findWindow,
                           std::string defaultTitle) {
  router.add("dialog.ask",
             [findWindow = std::move(findWindow), defaultTitle = std::move(defaultTitle)](
                 bridge::CommandRequest& request) { ask(request, findWindow, defaultTitle); });
}

}  // namespace quillet::services
