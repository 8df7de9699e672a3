/*
 * Checks the size of a text from the document, then passes it to the calling window, which copies
 * it to the clipboard.
 */
#include "services/clipboard_service.hpp"

#include <string>
#include <utility>

#include "services/size_text.hpp"

namespace quillet::services {

void registerClipboardService(bridge::CommandRouter& router, WindowFinder findWindow) {
  router.add("clipboard.write",
             [findWindow = std::move(findWindow)](bridge::CommandRequest& request) {
               const std::string text = request.args.string("text");
               // The limit is inclusive: exactly 67,108,864 bytes still pass, one more is refused.
               if (text.size() > kMaxClipboardBytes) {
                 request.responder.reject("the text is too large for the clipboard (" +
                                          megabytes(text.size()) + "; at most " +
                                          megabytes(kMaxClipboardBytes) + ")");
                 return;
               }
               // Looked up per call rather than at registration, so the label is matched against
               // the windows of that moment.
               platform::Window* window = findWindow(request.caller.windowLabel);
               if (!window) {
                 request.responder.reject("window not found: " + request.caller.windowLabel);
                 return;
               }
               window->copyText(text);
               request.responder.resolve(nullptr);
             });
}

}  // namespace quillet::services
