// A rectangle of the X display's root window, read through MIT-SHM: a copy per look costs a
// few milliseconds, where XGetImage would cost tens. Used by the benchmarks' screen probes.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool meets(int ox, int oy, int ow, int oh) const {
    return ox < x + width && x < ox + ow && oy < y + height && y < oy + oh;
  }
};

/** The whole screen of `display`. */
inline Rect wholeScreen(Display* display) {
  const int screen = DefaultScreen(display);
  return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

class ScreenRegion {
 public:
  // `who` names the program in the message it prints before exiting on a screen it cannot read.
  ScreenRegion(Display* display, const Rect& rect, const char* who)
      : display_(display), rect_(rect) {
    const int screen = DefaultScreen(display);
    root_ = RootWindow(display, screen);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                             ZPixmap, nullptr, &segment_, rect.width, rect.height);
    if (!image_ || image_->bits_per_pixel != 32) {
      std::fprintf(stderr, "%s: needs a 24- or 32-bit screen with MIT-SHM\n", who);
      std::exit(2);
    }
    segment_.shmid = shmget(IPC_PRIVATE, image_->bytes_per_line * image_->height, IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    XShmAttach(display, &segment_);
    XSync(display, False);
    // Marked for removal at once, so that no segment outlives a probe that is killed.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
  }
  ~ScreenRegion() {
    XShmDetach(display_, &segment_);
    XDestroyImage(image_);
    shmdt(segment_.shmaddr);
  }
  ScreenRegion(const ScreenRegion&) = delete;
  ScreenRegion& operator=(const ScreenRegion&) = delete;

  int width() const { return rect_.width; }
  int height() const { return rect_.height; }

  // The region now, one 32-bit word per pixel, row by row, with the unused byte cleared.
  const std::vector<std::uint32_t>& read() {
    XShmGetImage(display_, root_, image_, rect_.x, rect_.y, AllPlanes);
    pixels_.resize(static_cast<std::size_t>(rect_.width) * rect_.height);
    for (int row = 0; row < rect_.height; ++row) {
      std::memcpy(&pixels_[static_cast<std::size_t>(row) * rect_.width],
                  image_->data + static_cast<std::size_t>(row) * image_->bytes_per_line,
                  static_cast<std::size_t>(rect_.width) * 4);
    }
    for (auto& pixel : pixels_) pixel &= 0x00ffffff;
    return pixels_;
  }

 private:
  Display* display_;
  Rect rect_;
  Window root_{};
  XImage* image_{};
  XShmSegmentInfo segment_{};
  std::vector<std::uint32_t> pixels_;
};

}  // namespace bench
