/*
 * Connects the window commands to the methods of platform::Window. Actions without a result come
 * from a table and share one handler body, while `window.startDrag` has its own because it can
 * report a failure. Both go through actLater, which takes what it needs out of the request, posts
 * a task to the main thread, and there finds the window, acts on it and answers.
 */
#include "services/window_service.hpp"

#include <array>
#include <memory>
#include <string>
#include <utility>

namespace quillet::services {
namespace {

using WindowAction = void (platform::Window::*)();

struct WindowCommand {
  const char* name;
  WindowAction action;
};

constexpr std::array kWindowActions{
    WindowCommand{"window.close", &platform::Window::close},
    WindowCommand{"window.minimize", &platform::Window::minimize},
    WindowCommand{"window.maximize", &platform::Window::maximize},
    WindowCommand{"window.toggleMaximize", &platform::Window::toggleMaximize},
};

// Runs `act` on the window named by `label`, else the calling window, from the main loop
// rather than inside the web view's message callback: closing the window there would destroy
// the web view that is calling us.
template <typename Act>
void actLater(bridge::CommandRequest& request, const WindowFinder& findWindow, Act act) {
  std::string label = request.args.optionalString("label").value_or(request.caller.windowLabel);
  // The task runs after the handler has returned, so it owns the responder instead of referring to
  // the request. Through a shared_ptr, the non-mutable lambda can still pass on a non-const
  // Responder.
  auto responder = std::make_shared<bridge::Responder>(std::move(request.responder));
  platform::postToMainThread([findWindow, label = std::move(label), responder, act] {
    // Looked up when the task runs, not when it is posted: a window that has gone in the meantime
    // gives a rejection instead of a stale pointer.
    platform::Window* window = findWindow(label);
    if (!window) {
      responder->reject("window not found: " + label);
      return;
    }
    act(*window, *responder);
  });
}

}  // namespace

void registerWindowService(bridge::CommandRouter& router, WindowFinder findWindow) {
  for (const WindowCommand& command : kWindowActions) {
    router.add(command.name,
               [findWindow, action = command.action](bridge::CommandRequest& request) {
                 actLater(request, findWindow,
                          [action](platform::Window& window, bridge::Responder& responder) {
                            (window.*action)();
                            responder.resolve(nullptr);
                          });
               });
  }
  router.add("window.startDrag", [findWindow](bridge::CommandRequest& request) {
    actLater(request, findWindow, [](platform::Window& window, bridge::Responder& responder) {
      if (auto failure = window.startDrag()) {
        responder.reject(*failure);
      } else {
        responder.resolve(nullptr);
      }
    });
  });
}

}  // namespace quillet::services
