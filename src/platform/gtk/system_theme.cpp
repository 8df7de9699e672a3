/*
 * Reads the desktop's colour scheme once at construction and again on each change signal, and
 * writes the outcome to GTK's dark-theme property. Without the schema or the key, settings_ stays
 * null and no handler is connected.
 */
#include "platform/gtk/system_theme.hpp"

#include <gtk/gtk.h>

#include <string_view>

namespace quillet::platform::gtk {
namespace {

constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";
constexpr const char* kColorSchemeKey = "color-scheme";

}  // namespace

SystemTheme::SystemTheme() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // Looked up first because g_settings_new() aborts the program when the schema is not installed;
  // reading a key the schema lacks aborts too.
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, kInterfaceSchema, TRUE) : nullptr;
  if (!schema) return;  // no desktop setting to follow: GTK's own theme decides
  const bool hasKey = g_settings_schema_has_key(schema, kColorSchemeKey);
  g_settings_schema_unref(schema);
  if (!hasKey) return;
  settings_ = GObjectPtr<GSettings>(g_settings_new(kInterfaceSchema));
  apply(settings_.get());
  g_signal_connect(settings_.get(), "changed::color-scheme", G_CALLBACK(onChanged), nullptr);
}

SystemTheme::~SystemTheme() {
  if (settings_)
    g_signal_handlers_disconnect_by_func(settings_.get(), (gpointer)onChanged, nullptr);
}

void SystemTheme::apply(GSettings* settings) {
  gchar* scheme = g_settings_get_string(settings, kColorSchemeKey);
  // Only "prefer-dark" turns the dark theme on; "default" and "prefer-light" both turn it off.
  const bool dark = std::string_view(scheme) == "prefer-dark";
  g_free(scheme);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

void SystemTheme::onChanged(GSettings* settings, const gchar*, gpointer) { apply(settings); }

}  // namespace quillet::platform::gtk
