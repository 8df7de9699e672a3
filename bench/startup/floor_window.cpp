// The floors of the start-up benchmark, both the least a WebKitGTK program does to show a page
// of its own: an undecorated window whose web view loads a page from a custom scheme.
//   startup_floor        the bare window: a one-line blue page whose script sends one message,
//                        which the program answers; the moment it arrives is printed as
//                        "script-ns <CLOCK_MONOTONIC nanoseconds>" on standard output
//   startup_floor DIR    DIR/index.html and the files beside it (a captured first frame of the
//                        program as static markup, its style sheet and font), nothing else
//
// The window is transparent like the program's (RGBA visual, no background of its own), so
// the first pixels it shows are the page's, as with the program.
#include "../lib/floor_window.hpp"

#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kPage =
    "<!doctype html><body style=\"margin:0;background:#2f6fb0\"><script>"
    "webkit.messageHandlers.floor.postMessage('ready').then(a=>document.title=a)</script>";

const char* contentType(std::string_view path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

// A file under the folder, read whole, as the program serves its interface from memory.
void serveFile(WebKitURISchemeRequest* request, gpointer folder) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  gchar* file = g_build_filename(static_cast<const char*>(folder), path.c_str(), nullptr);
  gchar* contents = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (path.find("..") != std::string::npos ||
      !g_file_get_contents(file, &contents, &size, &error)) {
    if (!error) error = g_error_new(G_FILE_ERROR, G_FILE_ERROR_NOENT, "%s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, size, g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), contentType(path));
    g_object_unref(stream);
  }
  g_free(file);
}

void servePage(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage.data(), kPage.size(), nullptr);
  webkit_uri_scheme_request_finish(request, stream, kPage.size(), "text/html");
  g_object_unref(stream);
}

gboolean answerMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("script-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "answered");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = bench::floorWindow();

  WebKitWebContext* context = webkit_web_context_new();
  const char* folder = argc > 1 ? argv[1] : nullptr;
  webkit_web_context_register_uri_scheme(context, "floor", folder ? serveFile : servePage,
                                         const_cast<char*>(folder), nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "floor");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(answerMessage),
                   nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           folder ? "floor://localhost/index.html" : "floor://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
