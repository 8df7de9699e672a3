/*
 * Saves a conversation to a file the user picks. exportConversation checks the size and the
 * window, then opens the save dialog with a cleaned name; its callback either reports a cancel or
 * starts a thread that writes the file and answers. The responder and the contents travel through
 * these steps by shared ownership, since the command has returned long before the write ends.
 */
#include "services/export_service.hpp"

#include <memory>
#include <thread>
#include <utility>

#include "services/file_replace.hpp"
#include "services/size_text.hpp"

namespace quillet::services {
namespace {

constexpr const char* kDialogTitle = "Export conversation";
constexpr const char* kFallbackName = "Quillet conversation.md";
// Well inside every Linux file system's 255-byte limit, leaving room for the staging suffix.
constexpr std::size_t kMaxNameBytes = 200;

// UTF-8 continuation bytes have the form 10xxxxxx: in "é" (C3 A9), A9 matches and the lead byte C3
// does not.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Writes off the main loop: a large conversation on a slow disk must not freeze the window.
void writeDetached(std::string path, std::shared_ptr<const std::string> contents,
                   std::shared_ptr<bridge::Responder> responder) {
  // The thread is detached, so it must own all it uses; the responder is therefore called from
  // this thread, not the main loop.
  std::thread([path = std::move(path), contents = std::move(contents),
               responder = std::move(responder)] {
    if (auto failure = replaceFileContents(path, *contents)) {
      responder->reject(std::move(*failure));
    } else {
      responder->resolve(bridge::JsonResult{{"saved", true}});
    }
  }).detach();
}

void exportConversation(bridge::CommandRequest& request, const WindowFinder& findWindow) {
  const std::string suggested = request.args.string("suggestedName");
  // Shared so that the dialog callback and the writing thread use one copy of a possibly huge
  // text.
  auto contents = std::make_shared<const std::string>(request.args.string("contents"));
  if (contents->size() > kMaxExportBytes) {
    request.responder.reject("the conversation is too large to export (" +
                             megabytes(contents->size()) + "; at most " +
                             megabytes(kMaxExportBytes) + ")");
    return;
  }
  platform::Window* window = findWindow(request.caller.windowLabel);
  if (!window) {
    request.responder.reject("window not found: " + request.caller.windowLabel);
    return;
  }
  // The dialog may stay open for minutes; the responder waits with it.
  auto responder = std::make_shared<bridge::Responder>(std::move(request.responder));
  window->chooseSaveFile({kDialogTitle, proposedFileName(suggested)},
                         [contents, responder](std::optional<std::string> path) {
                           // No path means the user cancelled, which is a normal answer and not an
                           // error.
                           if (!path) {
                             responder->resolve(bridge::JsonResult{{"saved", false}});
                             return;
                           }
                           writeDetached(std::move(*path), contents, responder);
                         });
}

}  // namespace

// Replacement comes before trimming: "../a/b" becomes "..-a-b" and then "-a-b". Bytes from 0x80 up
// pass unchanged, so multi-byte characters survive.
std::string proposedFileName(std::string_view suggested) {
  std::string name;
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    name += (c == '/' || byte < 0x20 || byte == 0x7F) ? '-' : c;
  }
  // A leading dot would hide the file; surrounding spaces are never meant.
  const auto first = name.find_first_not_of(". ");
  // A name of only dots and spaces is erased whole and ends as the fallback name.
  name.erase(0, first == std::string::npos ? name.size() : first);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > kMaxNameBytes) {
    // Steps back to the start of the character that straddles the limit. With "é" in bytes 199 and
    // 200, cut moves from 200 to 199 and the whole character is dropped.
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && isContinuationByte(name[cut])) --cut;
    name.resize(cut);
  }
  return name.empty() ? kFallbackName : name;
}

void registerExportService(bridge::CommandRouter& router, WindowFinder findWindow) {
  router.add("conversation.export",
             [findWindow = std::move(findWindow)](bridge::CommandRequest& request) {
               exportConversation(request, findWindow);
             });
}

}  // namespace quillet::services
