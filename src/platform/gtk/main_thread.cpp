#include <glib.h>

#include <exception>
#include <iostream>
#include <memory>
#include <thread>

#include "platform/desktop.hpp"

namespace quillet::platform {
namespace {

// Static initialisation runs on the thread that enters main, which is the one that runs the
// event loop.
const std::thread::id kMainThread = std::this_thread::get_id();

using Task = std::function<void()>;

gboolean runTask(gpointer data) {
  try {
    (*static_cast<Task*>(data))();
  } catch (const std::exception& error) {
    // Exceptions must not unwind through GLib's C frames.
    std::cerr << "quillet: main-thread task failed: " << error.what() << '\n';
  }
  return G_SOURCE_REMOVE;
}

void destroyTask(gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); }

}  // namespace

void postToMainThread(std::function<void()> task) {
  // Idle sources of one priority run in the order they were added, which keeps channel
  // messages and answers in the order they were sent.
  g_idle_add_full(G_PRIORITY_DEFAULT, runTask, std::make_unique<Task>(std::move(task)).release(),
                  destroyTask);
}

bool onMainThread() { return std::this_thread::get_id() == kMainThread; }

}  // namespace quillet::platform
