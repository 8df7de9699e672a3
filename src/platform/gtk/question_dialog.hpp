#pragma once

#include <gtk/gtk.h>

#include "platform/desktop.hpp"

namespace quillet::platform::gtk {

/// Shows `question` as a modal message dialog transient for `parent` and returns at once;
/// `answered` runs from the dialog's response, and is dropped unanswered if the dialog is
/// destroyed with its parent first.
void showQuestionDialog(GtkWindow* parent, const Question& question, QuestionAnswered answered);

}  // namespace quillet::platform::gtk
