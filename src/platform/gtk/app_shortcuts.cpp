#include "platform/gtk/app_shortcuts.hpp"

#include <array>
#include <string>

#include "platform/gtk/main_window.hpp"

namespace quillet::platform::gtk {
namespace {

using ShortcutAction = void (*)(GtkWindow* window, const config::HostConfig& config);

struct Shortcut {
  guint key;
  GdkModifierType modifiers;
  ShortcutAction action;
};

void closeMainWindow(GtkWindow* window) {
  // The main window's own close hands the document's last writes over first.
  if (MainWindow* owner = MainWindow::owning(window)) {
    owner->close();
  } else {
    gtk_widget_destroy(GTK_WIDGET(window));
  }
}

void quitApplication(GtkWindow* window, const config::HostConfig&) {
  // The main window is the only one: closing it ends the event loop.
  closeMainWindow(window);
}

void closeWindow(GtkWindow* window, const config::HostConfig&) { closeMainWindow(window); }

void minimizeWindow(GtkWindow* window, const config::HostConfig&) { gtk_window_iconify(window); }

void toggleFullScreen(GtkWindow* window, const config::HostConfig&) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN)) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

void showAbout(GtkWindow* window, const config::HostConfig& config) {
  // Name and version only: the program has no copyright line or credits to show.
  const std::string name(config.productName);
  const std::string version(config.version);
  // The window's own icon; without one GTK would show its "missing image" placeholder.
  gtk_show_about_dialog(window, "program-name", name.c_str(), "version", version.c_str(), "logo",
                        gtk_window_get_icon(window), nullptr);
  // GTK keeps the box it shows on its parent, under this key, and presents it again on the
  // next call; it must not swallow Quit and Close while it has the focus.
  constexpr const char* kAboutDialogKey = "gtk-about-dialog";
  constexpr const char* kShortcutsGivenKey = "quillet-shortcuts";
  auto* about = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(window), kAboutDialogKey));
  if (about && !g_object_get_data(G_OBJECT(about), kShortcutsGivenKey)) {
    installDialogShortcuts(about, window);
    g_object_set_data(G_OBJECT(about), kShortcutsGivenKey, GINT_TO_POINTER(1));
  }
}

constexpr std::array kShortcuts{
    Shortcut{GDK_KEY_q, GDK_CONTROL_MASK, quitApplication},
    Shortcut{GDK_KEY_w, GDK_CONTROL_MASK, closeWindow},
    Shortcut{GDK_KEY_m, GDK_CONTROL_MASK, minimizeWindow},
    Shortcut{GDK_KEY_F11, GdkModifierType(0), toggleFullScreen},
    Shortcut{GDK_KEY_F1, GdkModifierType(0), showAbout},
};

gboolean onShortcut(GtkAccelGroup*, GObject* acceleratable, guint key, GdkModifierType modifiers,
                    gpointer data) {
  for (const Shortcut& shortcut : kShortcuts) {
    if (shortcut.key == key && shortcut.modifiers == modifiers) {
      shortcut.action(GTK_WINDOW(acceleratable), *static_cast<const config::HostConfig*>(data));
      return TRUE;
    }
  }
  return FALSE;
}

// Quit and Close from a dialog act on the main window the dialog belongs to.
constexpr std::array kDialogShortcuts{
    Shortcut{GDK_KEY_q, GDK_CONTROL_MASK, quitApplication},
    Shortcut{GDK_KEY_w, GDK_CONTROL_MASK, closeWindow},
};

gboolean onDialogShortcut(GtkAccelGroup*, GObject*, guint key, GdkModifierType modifiers,
                          gpointer mainWindow) {
  for (const Shortcut& shortcut : kDialogShortcuts) {
    if (shortcut.key == key && shortcut.modifiers == modifiers) {
      shortcut.action(GTK_WINDOW(mainWindow), config::hostConfig());
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

void installDialogShortcuts(GtkWindow* dialog, GtkWindow* mainWindow) {
  GtkAccelGroup* group = gtk_accel_group_new();
  for (const Shortcut& shortcut : kDialogShortcuts) {
    gtk_accel_group_connect(group, shortcut.key, shortcut.modifiers, GtkAccelFlags(0),
                            g_cclosure_new(G_CALLBACK(onDialogShortcut), mainWindow, nullptr));
  }
  gtk_window_add_accel_group(dialog, group);
  g_object_unref(group);
}

void installAppShortcuts(GtkWindow* window, const config::HostConfig& config) {
  GtkAccelGroup* group = gtk_accel_group_new();
  for (const Shortcut& shortcut : kShortcuts) {
    auto* data = const_cast<config::HostConfig*>(&config);
    gtk_accel_group_connect(group, shortcut.key, shortcut.modifiers, GtkAccelFlags(0),
                            g_cclosure_new(G_CALLBACK(onShortcut), data, nullptr));
  }
  gtk_window_add_accel_group(window, group);
  g_object_unref(group);
}

}  // namespace quillet::platform::gtk
