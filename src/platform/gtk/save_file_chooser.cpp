#include "platform/gtk/save_file_chooser.hpp"

#include <memory>
#include <utility>

namespace quillet::platform::gtk {
namespace {

struct PendingChoice {
  GtkFileChooserNative* chooser;
  SaveFileChosen chosen;
};

void onResponse(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<PendingChoice> pending(static_cast<PendingChoice*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Only local files are offered (the chooser's default), so a choice has a path.
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = file;
      g_free(file);
    }
  }
  g_object_unref(pending->chooser);
  pending->chosen(std::move(path));
}

// Documents when the user has that folder, else the home folder; never the program's own
// working folder, which means nothing to the user.
const gchar* startingFolder() {
  const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

}  // namespace

void showSaveFileChooser(GtkWindow* parent, const SaveFileRequest& request, SaveFileChosen chosen) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  GtkFileChooser* fileChooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(fileChooser, TRUE);
  gtk_file_chooser_set_current_folder(fileChooser, startingFolder());
  gtk_file_chooser_set_current_name(fileChooser, request.suggestedName.c_str());
  // The chooser keeps its own reference until the response has been handled.
  auto* pending = std::make_unique<PendingChoice>(chooser, std::move(chosen)).release();
  g_signal_connect(chooser, "response", G_CALLBACK(onResponse), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace quillet::platform::gtk
