#include "platform/gtk/question_dialog.hpp"

#include <memory>
#include <utility>

#include "platform/gtk/app_shortcuts.hpp"

namespace quillet::platform::gtk {
namespace {

// Responses of the buttons we add; GTK_RESPONSE_OK comes from the standard OK button.
constexpr int kConfirmResponse = GTK_RESPONSE_ACCEPT;
constexpr int kCancelResponse = GTK_RESPONSE_REJECT;

GtkMessageType messageType(QuestionKind kind) {
  switch (kind) {
    case QuestionKind::kWarning:
      return GTK_MESSAGE_WARNING;
    case QuestionKind::kError:
      return GTK_MESSAGE_ERROR;
    case QuestionKind::kInformation:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// Labels are shown as given: a plain label, so an underscore is not taken for a mnemonic.
void addButton(GtkDialog* dialog, const std::string& label, int response) {
  GtkWidget* button = gtk_button_new_with_label(label.c_str());
  gtk_widget_set_can_default(button, TRUE);
  gtk_widget_show(button);
  gtk_dialog_add_action_widget(dialog, button, response);
}

// Takes the callback out, leaving none behind: exactly one of the handlers below answers.
QuestionAnswered takeAnswered(gpointer data) {
  return std::exchange(*static_cast<QuestionAnswered*>(data), nullptr);
}

void onResponse(GtkDialog* dialog, int response, gpointer data) {
  // Take the callback out first: destroying the dialog frees `data`.
  QuestionAnswered answered = takeAnswered(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (answered) answered(response == kConfirmResponse || response == GTK_RESPONSE_OK);
}

// A dialog that goes away unanswered (its window closed, the application quit) said no.
void onDestroyUnanswered(GtkWidget*, gpointer data) {
  if (QuestionAnswered answered = takeAnswered(data)) answered(false);
}

void releaseAnswered(gpointer data, GClosure*) {
  std::unique_ptr<QuestionAnswered>(static_cast<QuestionAnswered*>(data));
}

}  // namespace

void showQuestionDialog(GtkWindow* parent, const Question& question, QuestionAnswered answered) {
  // The title reads as the bold primary text, the message as the text below it, as on
  // systems whose alerts have no title bar; the window title repeats the title.
  GtkWidget* widget = GTK_WIDGET(g_object_new(
      GTK_TYPE_MESSAGE_DIALOG, "message-type", messageType(question.kind), "buttons",
      question.confirmLabel ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "text", question.title.c_str(),
      "secondary-text", question.message.c_str(), "title", question.title.c_str(), "transient-for",
      parent, "modal", TRUE, "destroy-with-parent", TRUE, nullptr));
  GtkDialog* dialog = GTK_DIALOG(widget);
  // GTK puts the affirmative button last (right-most), where the default button of an alert
  // sits elsewhere too.
  if (question.cancelLabel) addButton(dialog, *question.cancelLabel, kCancelResponse);
  if (question.confirmLabel) {
    addButton(dialog, *question.confirmLabel, kConfirmResponse);
    gtk_dialog_set_default_response(dialog, kConfirmResponse);
  }
  // The response handler owns the callback; GTK drops it only after "destroy" has run.
  auto* data = std::make_unique<QuestionAnswered>(std::move(answered)).release();
  g_signal_connect_data(dialog, "response", G_CALLBACK(onResponse), data, releaseAnswered,
                        GConnectFlags(0));
  g_signal_connect(dialog, "destroy", G_CALLBACK(onDestroyUnanswered), data);
  installDialogShortcuts(GTK_WINDOW(dialog), parent);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace quillet::platform::gtk
