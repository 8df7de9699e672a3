#pragma once

#include <gtk/gtk.h>

#include "platform/desktop.hpp"

namespace quillet::platform::gtk {

/// Shows `question` as a modal message dialog transient for `parent` and returns at once;
/// `answered` runs from the dialog's response, or with false if the dialog is destroyed
/// unanswered (with its parent, say). Quit and Close work while it is open.
void showQuestionDialog(GtkWindow* parent, const Question& question, QuestionAnswered answered);

}  // namespace quillet::platform::gtk
