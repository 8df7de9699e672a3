// Watches what the X display in $DISPLAY shows while an answer streams, and types into it.
// Every time the X server reports drawing (DAMAGE on the root window) inside --window, the
// screen is looked at once: the marker's colour (the count a subject paints in a corner, see
// pages/marker.ts) and whether the composer's region differs from how it looked before the
// last key.
// Keys ('a' pressed and released through XTest) go to the window under the pointer, which is
// moved onto --composer first; the first is typed when a line "keys" arrives on standard input,
// the next --key-every-ms after the one before has been echoed (or after a second without an
// echo). Standard input's end stops the watch. Every line on standard output carries a
// CLOCK_MONOTONIC time in nanoseconds:
//   look <ns> <marker count, -1 when unreadable>   a look after drawing inside --window
//   key <ns>                                      a key pressed
//   echo <ns>                                     the first look whose composer region differs
//   no-echo <ns>                                  a second after a key, nothing had changed
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../lib/screen_region.hpp"

namespace {

std::int64_t nowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

using bench::Rect;
using bench::ScreenRegion;

// The count a marker colour carries (see marker.ts): four bits per channel in the high half,
// the low half near 8, so that a channel a few steps off still reads right; red's nibble holds
// the count's top two bits and a check, the count modulo 3 plus 1. -1 for any other colour.
int decodeMarker(std::uint32_t pixel) {
  int nibbles[3];
  for (int index = 0; index < 3; ++index) {
    const int channel = static_cast<int>((pixel >> (16 - 8 * index)) & 0xff);
    const int low = channel & 0x0f;
    if (low < 3 || low > 13) return -1;
    nibbles[index] = channel >> 4;
  }
  const int count = (nibbles[0] & 3) * 256 + nibbles[1] * 16 + nibbles[2];
  return (nibbles[0] >> 2) == count % 3 + 1 ? count : -1;
}

// The marker's count when its middle pixels agree, else -1 (a frame caught half drawn).
int readMarker(ScreenRegion& marker) {
  const std::vector<std::uint32_t>& pixels = marker.read();
  const int first = decodeMarker(pixels[2 * 8 + 2]);
  for (std::size_t index : {2 * 8 + 5, 5 * 8 + 2, 5 * 8 + 5}) {
    if (decodeMarker(pixels[index]) != first) return -1;
  }
  return first;
}

Rect parseRect(const char* text) {
  Rect rect;
  if (std::sscanf(text, "%d,%d,%d,%d", &rect.x, &rect.y, &rect.width, &rect.height) != 4 ||
      rect.width <= 0 || rect.height <= 0) {
    std::fprintf(stderr, "screen_watcher: %s is not x,y,width,height\n", text);
    std::exit(2);
  }
  return rect;
}

struct Options {
  Rect window;
  Rect marker;
  Rect composer;
  int keyEveryMs = 200;
};

constexpr std::int64_t kEchoTimeoutNs = 1000000000LL;

class Watch {
 public:
  Watch(Display* display, const Options& options)
      : display_(display),
        options_(options),
        marker_(display, options.marker, "screen_watcher"),
        composer_(display, options.composer, "screen_watcher"),
        keycode_(XKeysymToKeycode(display, XK_a)) {}

  int run() {
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(display_, &eventBase, &errorBase)) {
      std::fprintf(stderr, "screen_watcher: the display has no DAMAGE extension\n");
      return 2;
    }
    const Window root = DefaultRootWindow(display_);
    const Damage damage = XDamageCreate(display_, root, XDamageReportRawRectangles);
    focusComposer(root);
    XSync(display_, False);

    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    std::string input;
    bool inputOpen = true;
    while (inputOpen) {
      bool drawn = false;
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != eventBase + XDamageNotify) continue;
        const auto& area = reinterpret_cast<XDamageNotifyEvent&>(event).area;
        drawn = drawn || options_.window.meets(area.x, area.y, area.width, area.height);
      }
      if (drawn) look();
      typeWhenDue();

      // A look's round trip may have queued events already; poll would not see those.
      const int timeout = XQLength(display_) > 0 ? 0 : waitMs();
      if (poll(fds, 2, timeout) < 0) break;
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        char buffer[256];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
          inputOpen = false;
        } else {
          input.append(buffer, static_cast<std::size_t>(count));
          if (input.find("keys\n") != std::string::npos && !typing_) {
            typing_ = true;
            nextKeyNs_ = nowNs();
          }
        }
      }
    }
    XDamageDestroy(display_, damage);
    std::fflush(stdout);
    return 0;
  }

 private:
  // The pointer onto the composer and the input focus onto the window below it, so that keys
  // reach it without a window manager.
  void focusComposer(Window root) {
    const int x = options_.composer.x + options_.composer.width / 2;
    const int y = options_.composer.y + options_.composer.height / 2;
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask);
    if (child) XSetInputFocus(display_, child, RevertToPointerRoot, CurrentTime);
  }

  void look() {
    const int count = readMarker(marker_);
    const std::int64_t at = nowNs();
    std::printf("look %lld %d\n", static_cast<long long>(at), count);
    if (awaitingEcho_ && composer_.read() != beforeKey_) {
      awaitingEcho_ = false;
      std::printf("echo %lld\n", static_cast<long long>(nowNs()));
      nextKeyNs_ = keyNs_ + options_.keyEveryMs * 1000000LL;
    }
  }

  void typeWhenDue() {
    if (!typing_) return;
    const std::int64_t now = nowNs();
    if (awaitingEcho_) {
      if (now - keyNs_ < kEchoTimeoutNs) return;
      awaitingEcho_ = false;
      std::printf("no-echo %lld\n", static_cast<long long>(now));
      nextKeyNs_ = now;
    }
    if (now < nextKeyNs_) return;
    beforeKey_ = composer_.read();
    keyNs_ = nowNs();
    XTestFakeKeyEvent(display_, keycode_, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode_, False, CurrentTime);
    XFlush(display_);
    std::printf("key %lld\n", static_cast<long long>(keyNs_));
    awaitingEcho_ = true;
  }

  // How long to sleep at most before the next key or echo deadline; -1 for as long as needed.
  int waitMs() const {
    if (!typing_) return -1;
    const std::int64_t due = awaitingEcho_ ? keyNs_ + kEchoTimeoutNs : nextKeyNs_;
    const std::int64_t left = due - nowNs();
    return left <= 0 ? 0 : static_cast<int>(left / 1000000LL) + 1;
  }

  Display* display_;
  Options options_;
  ScreenRegion marker_;
  ScreenRegion composer_;
  KeyCode keycode_;
  std::vector<std::uint32_t> beforeKey_;
  bool typing_ = false;
  bool awaitingEcho_ = false;
  std::int64_t keyNs_ = 0;
  std::int64_t nextKeyNs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool haveWindow = false, haveMarker = false, haveComposer = false;
  for (int arg = 1; arg + 1 < argc; arg += 2) {
    const std::string option = argv[arg];
    if (option == "--window") {
      options.window = parseRect(argv[arg + 1]);
      haveWindow = true;
    } else if (option == "--marker") {
      options.marker = parseRect(argv[arg + 1]);
      haveMarker = true;
    } else if (option == "--composer") {
      options.composer = parseRect(argv[arg + 1]);
      haveComposer = true;
    } else if (option == "--key-every-ms") {
      options.keyEveryMs = std::atoi(argv[arg + 1]);
    } else {
      haveWindow = false;
      break;
    }
  }
  if (!haveWindow || !haveMarker || !haveComposer || options.marker.width != 8 ||
      options.marker.height != 8) {
    std::fprintf(stderr,
                 "usage: screen_watcher --window X,Y,W,H --marker X,Y,8,8 --composer X,Y,W,H "
                 "[--key-every-ms N]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "screen_watcher: no X display with MIT-SHM in $DISPLAY\n");
    return 2;
  }
  int status = 0;
  {
    Watch watch(display, options);
    status = watch.run();
  }
  XCloseDisplay(display);
  return status;
}
