#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_server.hpp"
#include "bridge/answer.hpp"
#include "bridge/command_router.hpp"
#include "config/host_config.hpp"

// The desktop facilities the host needs, behind an interface: only platform/gtk/ knows GTK and
// WebKit, so everything else is plain C++ that tests can run without a display.
namespace quillet::platform {

// What a window's web view asks of the host.
struct DocumentHooks {
  // Answers every request for a URL of the document origin.
  std::function<assets::AssetResponse(std::string_view url)> serveAsset;
  // Takes a request whose answer is worked out off the main thread (false: not one of its
  // URLs); `finish` may be called once, from any thread. Asked before `serveAsset`.
  std::function<bool(std::string_view url, std::function<void(assets::AssetResponse)> finish)>
      serveLater;
  // Receives a command call; `caller` is filled in by the platform from the web view itself.
  std::function<void(std::string_view payload, const bridge::Caller& caller,
                     bridge::Responder responder)>
      onCommand;
};

// The kinds of question dialog, which the system marks by its own means (icon, sound, role).
enum class QuestionKind { kInformation, kWarning, kError };

// A yes/no question shown in a native dialog attached to a window.
struct Question {
  std::string title;
  std::string message;
  QuestionKind kind = QuestionKind::kInformation;
  // The confirm button's label; none means the toolkit's own standard OK button.
  std::optional<std::string> confirmLabel;
  // The other button's label; none means the dialog has the confirm button alone.
  std::optional<std::string> cancelLabel;
};

// Called once with whether the confirm button was pressed; on the main thread.
using QuestionAnswered = std::function<void(bool confirmed)>;

// What the save dialog shows: its title and the file name it proposes.
struct SaveFileRequest {
  std::string title;
  std::string suggestedName;
};

// Called once with the path the user chose to save to, or none when the user cancelled; on
// the main thread.
using SaveFileChosen = std::function<void(std::optional<std::string> path)>;

// A top-level window with a web view showing the interface document. All methods run on the
// main thread.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
  /// Closes the window as the system's close action would.
  virtual void close() = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  /// Restores a maximised window, maximises any other.
  virtual void toggleMaximize() = 0;
  /// Moves the window with the pointer for as long as the primary button press the web view
  /// last received is held; an error text when no such press is in progress.
  virtual std::optional<std::string> startDrag() = 0;
  /// Shows `question` as a modal dialog attached to this window and returns at once; `answered`
  /// runs when the user presses a button, or with false if the dialog goes away unanswered.
  virtual void ask(const Question& question, QuestionAnswered answered) = 0;
  /// Shows the desktop's save dialog, modal to this window, which asks before a chosen file is
  /// overwritten; returns at once.
  virtual void chooseSaveFile(const SaveFileRequest& request, SaveFileChosen chosen) = 0;
  /// Puts `text` on the desktop's clipboard; the program serves it until another takes over.
  virtual void copyText(const std::string& text) = 0;
  /// Sends one message to the document-side channel `channelId`.
  virtual void sendChannelMessage(std::uint64_t channelId, const nlohmann::json& message) = 0;
};

// What became of a start's claim to be the program's one running instance.
enum class InstanceClaim {
  // This process is the one instance on the session bus.
  kFirst,
  // Another instance holds the name; it was asked to bring its window forward.
  kHandedOver,
  // There is no session bus to hold a name on.
  kNoBus,
};

// The application: display connection, windows and the event loop. Main thread only.
class Desktop {
 public:
  virtual ~Desktop() = default;
  /// Claims the name `identifier` on the session bus for this process. When another process
  /// holds it, that one is asked to bring its main window forward and this one should end.
  virtual InstanceClaim claimInstance(std::string_view identifier) = 0;
  /// Gives up the claimed name at once, so that a new instance (a restart) can take it while
  /// this process ends.
  virtual void releaseInstance() = 0;
  /// Creates the main window and starts loading the interface document in it.
  virtual Window& openMainWindow(const config::HostConfig& config, DocumentHooks hooks) = 0;
  /// The window with `label`, or null.
  virtual Window* findWindow(std::string_view label) = 0;
  /// Lays the translucent backdrop behind the window's document; an error text on failure.
  virtual std::optional<std::string> applyBackdrop(Window& window) = 0;
  /// Runs the event loop until the application quits. A request to end (SIGTERM, SIGHUP,
  /// SIGINT) closes the main window as its close button does.
  virtual void run() = 0;
  /// Ends the event loop.
  virtual void quit() = 0;
};

/// Connects to the display and prepares the toolkit; null with `error` set when that fails.
std::unique_ptr<Desktop> openDesktop(int& argc, char**& argv, std::string& error);

/// Runs `task` on the main thread, after every task posted before it. Callable from any thread.
void postToMainThread(std::function<void()> task);

/// Whether the calling thread is the one that runs the event loop.
bool onMainThread();

}  // namespace quillet::platform
