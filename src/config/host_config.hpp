#pragma once

#include <string_view>

#include "bridge/permission_set.hpp"

namespace quillet::config {

// The main window as it opens. Sizes are logical pixels.
struct MainWindowSettings {
  std::string_view label = "main";
  std::string_view url = "index.html";
  std::string_view title = "Quillet";
  int width = 1024;
  int height = 768;
  int minWidth = 1024;
  int minHeight = 768;
  bool center = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool transparent = true;
  bool maximized = false;
  bool visible = true;
  bool decorations = false;
  bool alwaysOnTop = false;
  bool skipTaskbar = false;
  bool shadow = true;
  // The web view keeps its storage across runs.
  bool incognito = false;
  bool fileDropEnabled = true;
};

// Whether link.open may hand addresses to the system at all.
struct LinkOpeningSettings {
  bool open = true;
};

// The host's configuration, fixed at build time; the program reads none from disk.
struct HostConfig {
  std::string_view productName = "Quillet";
  std::string_view version = "1.1.3";
  std::string_view identifier = "com.morvant.quillet";
  std::string_view programName = "quillet";
  // The private scheme and host every interface file is served under.
  std::string_view scheme = "quillet";
  std::string_view origin = "quillet://localhost";
  // Sent with every interface file. Only the program's own files may run as script (plus
  // compiling the token counter's WebAssembly); no frames, plugins, <base> or form posts, so
  // markup that reaches the document (a rendered answer, say) can neither run code nor open a
  // frame that reaches the host. Images may come from anywhere, as answers show them; styles
  // may be inline because the views set style attributes. The chat goes through the host's
  // transport on the own origin, so the document itself connects nowhere else.
  std::string_view contentSecurityPolicy =
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
      "style-src 'self' 'unsafe-inline'; img-src * data: blob:; font-src 'self' data:; "
      "connect-src 'self'; frame-src 'none'; frame-ancestors 'none'; object-src 'none'; "
      "base-uri 'none'; form-action 'none'";
  MainWindowSettings mainWindow;
  LinkOpeningSettings linkOpening;
};

/// The one configuration of this program.
const HostConfig& hostConfig();

/// The commands documents may issue, and from where.
const bridge::PermissionSet& hostPermissions();

}  // namespace quillet::config
