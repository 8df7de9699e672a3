#pragma once

#include <gtk/gtk.h>

#include "platform/desktop.hpp"

namespace quillet::platform::gtk {

/// Shows the desktop's save dialog (the file chooser portal where the desktop offers one, GTK's
/// own otherwise), modal to `parent`, asking before an existing file is overwritten; returns at
/// once. `chosen` runs once, with the chosen local path or none when the user cancelled.
void showSaveFileChooser(GtkWindow* parent, const SaveFileRequest& request, SaveFileChosen chosen);

}  // namespace quillet::platform::gtk
