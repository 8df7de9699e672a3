// Starts a program and watches the screen of the X display in $DISPLAY for --settle-ms after
// the start, without asking the program anything. Prints "key value" lines on standard output:
//   exec-ns         CLOCK_MONOTONIC just before the program is started
//   first-pixels-ns the first look at which at least --min-pixels pixels differ from the screen
//                   before the start (the window's first paint, text or not)
//   text-ns         the first look at which at least 90% of the settled frame's text pixels
//                   show their settled colour (see settledText); text-half-ns the same at 50%
//   text-pixels     how many text pixels the settled frame has
//   processes, rss-kb, pss-kb   the program and every process under it, --settle-ms after the
//                   start
// then ends the program's process tree. --save-frame and --save-looks write the settled frame
// and each look that changed 10,000 pixels or more as PPM files, to look at. Exit status 1 if
// the program ended or never painted.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../lib/screen_region.hpp"

namespace {

std::int64_t nowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void sleepMs(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

using bench::ScreenRegion;

std::size_t differingPixels(const std::vector<std::uint32_t>& a,
                            const std::vector<std::uint32_t>& b) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
  return count;
}

// One look at the screen, kept as the pixels that changed since the look before it: a start
// changes the whole window a few times, an animation a small area at each of its frames.
struct Look {
  std::int64_t ns;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> changes;  // pixel index, new colour
};

Look lookAt(std::int64_t ns, const std::vector<std::uint32_t>& now,
            std::vector<std::uint32_t>& last) {
  Look look{ns, {}};
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != last[i]) {
      look.changes.emplace_back(static_cast<std::uint32_t>(i), now[i]);
      last[i] = now[i];
    }
  }
  return look;
}

int luminance(std::uint32_t pixel) {
  const int red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
  return (red * 299 + green * 587 + blue * 114) / 1000;
}

// A glyph's strokes stand out from what is around them; a fill, a gradient or a shadow does not.
constexpr int kTextContrast = 64;
// Longer than a caret's blink, so a blinking caret or a looping animation is not "text".
constexpr std::int64_t kStillNs = 1500000000LL;

// The pixels that make up the settled frame's text: painted by the program (unlike the screen
// before the start), high contrast against a neighbour, and unchanged over the last kStillNs.
std::vector<std::uint32_t> settledText(const std::vector<std::uint32_t>& before,
                                       const std::vector<std::uint32_t>& settled,
                                       const std::vector<Look>& looks, int width) {
  const std::int64_t stillSince = looks.back().ns - kStillNs;
  std::vector<bool> moving(settled.size(), false);
  for (const Look& look : looks) {
    if (look.ns < stillSince) continue;
    for (const auto& [index, colour] : look.changes) moving[index] = true;
  }
  std::vector<std::uint32_t> text;
  const int height = static_cast<int>(settled.size()) / width;
  for (int y = 1; y + 1 < height; ++y) {
    for (int x = 1; x + 1 < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      if (settled[i] == before[i] || moving[i]) continue;
      const int here = luminance(settled[i]);
      int contrast = 0;
      for (std::size_t j : {i - 1, i + 1, i - width, i + width}) {
        const int step = std::abs(here - luminance(settled[j]));
        if (step > contrast) contrast = step;
      }
      if (contrast >= kTextContrast) text.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return text;
}

// The first look at which at least `share` of `text` showed its settled colour; 0 if none.
std::int64_t textShownNs(const std::vector<std::uint32_t>& before,
                         const std::vector<std::uint32_t>& settled,
                         const std::vector<std::uint32_t>& text, const std::vector<Look>& looks,
                         double share) {
  std::vector<bool> isText(settled.size(), false);
  for (std::uint32_t index : text) isText[index] = true;
  std::vector<std::uint32_t> screen = before;
  const auto needed = static_cast<std::size_t>(share * static_cast<double>(text.size()));
  std::size_t shown = 0;  // none: every text pixel differs from the screen before the start
  for (const Look& look : looks) {
    for (const auto& [index, colour] : look.changes) {
      if (isText[index]) {
        shown -= screen[index] == settled[index];
        shown += colour == settled[index];
      }
      screen[index] = colour;
    }
    if (!text.empty() && shown >= needed) return look.ns;
  }
  return 0;
}

// `pid` and every process below it, from the parent links in /proc.
std::vector<pid_t> processTree(pid_t pid) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("PPid:", 0) == 0) {
        children.emplace(std::atoi(line.c_str() + 5), std::atoi(name.c_str()));
        break;
      }
    }
  }
  std::vector<pid_t> tree{pid};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    auto [first, last] = children.equal_range(tree[i]);
    for (auto it = first; it != last; ++it) tree.push_back(it->second);
  }
  return tree;
}

// A "Key:   N kB" field of a /proc file, 0 when absent.
long kilobytes(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return 0;
}

void endTree(pid_t child) {
  const std::vector<pid_t> tree = processTree(child);
  for (pid_t pid : tree) kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child) break;
    sleepMs(100);
  }
  for (pid_t pid : tree) kill(pid, SIGKILL);
  waitpid(child, nullptr, WNOHANG);
}

struct Options {
  int settleMs = 5000;
  int pollMs = 10;
  std::size_t minPixels = 100;
  std::string savePath;   // where to write the settled frame (PPM), to look at
  std::string looksPath;  // where to write each look that changed --min-pixels or more
};

void saveFrame(const std::vector<std::uint32_t>& pixels, int width, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << pixels.size() / width << "\n255\n";
  for (std::uint32_t pixel : pixels) {
    const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                         static_cast<char>(pixel)};
    out.write(rgb, 3);
  }
}

// More than a looping animation's frame changes.
constexpr std::size_t kSavedLookPixels = 10000;

// Each look that changed at least kSavedLookPixels pixels, as PREFIX-<ms after the start>.ppm.
void saveLooks(const std::vector<std::uint32_t>& before, const std::vector<Look>& looks,
               std::int64_t execNs, int width, const Options& options) {
  std::vector<std::uint32_t> screen = before;
  for (const Look& look : looks) {
    for (const auto& [index, colour] : look.changes) screen[index] = colour;
    if (look.changes.size() < kSavedLookPixels) continue;
    const long long ms = (look.ns - execNs) / 1000000;
    saveFrame(screen, width, options.looksPath + "-" + std::to_string(ms) + ".ppm");
  }
}

// Starts `command` and reports on it; the exit status of the probe.
int watch(ScreenRegion& screen, char** command, const Options& options) {
  const std::vector<std::uint32_t> before = screen.read();
  std::fflush(stdout);
  const std::int64_t execNs = nowNs();
  const pid_t child = fork();
  if (child == 0) {
    execvp(command[0], command);
    std::perror("startup_probe: exec");
    _exit(127);
  }
  std::printf("exec-ns %lld\n", static_cast<long long>(execNs));

  std::vector<Look> looks;
  std::vector<std::uint32_t> last = before;
  std::int64_t firstPixelsNs = 0;
  while (nowNs() - execNs < options.settleMs * 1000000LL) {
    const std::vector<std::uint32_t>& now = screen.read();
    const std::int64_t ns = nowNs();
    if (!firstPixelsNs && differingPixels(now, before) >= options.minPixels) firstPixelsNs = ns;
    looks.push_back(lookAt(ns, now, last));
    if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fprintf(stderr, "startup_probe: %s ended within %d ms of its start\n", command[0],
                   options.settleMs);
      return 1;
    }
    sleepMs(options.pollMs);
  }

  long rss = 0, pss = 0;
  const std::vector<pid_t> tree = processTree(child);
  for (pid_t pid : tree) {
    const std::string proc = "/proc/" + std::to_string(pid);
    rss += kilobytes(proc + "/status", "VmRSS:");
    pss += kilobytes(proc + "/smaps_rollup", "Pss:");
  }
  endTree(child);
  if (!firstPixelsNs) {
    std::fprintf(stderr, "startup_probe: no paint within %d ms\n", options.settleMs);
    return 1;
  }

  const std::vector<std::uint32_t> text = settledText(before, last, looks, screen.width());
  const std::int64_t textNs = textShownNs(before, last, text, looks, 0.9);
  const std::int64_t textHalfNs = textShownNs(before, last, text, looks, 0.5);
  std::printf("first-pixels-ns %lld\ntext-ns %lld\ntext-half-ns %lld\ntext-pixels %zu\n",
              static_cast<long long>(firstPixelsNs), static_cast<long long>(textNs),
              static_cast<long long>(textHalfNs), text.size());
  std::printf("processes %zu\nrss-kb %ld\npss-kb %ld\n", tree.size(), rss, pss);
  if (!options.savePath.empty()) saveFrame(last, screen.width(), options.savePath);
  if (!options.looksPath.empty()) saveLooks(before, looks, execNs, screen.width(), options);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int arg = 1;
  for (; arg + 1 < argc && std::strcmp(argv[arg], "--") != 0; arg += 2) {
    const std::string option = argv[arg];
    const char* value = argv[arg + 1];
    if (option == "--settle-ms") {
      options.settleMs = std::atoi(value);
    } else if (option == "--poll-ms") {
      options.pollMs = std::atoi(value);
    } else if (option == "--min-pixels") {
      options.minPixels = static_cast<std::size_t>(std::atol(value));
    } else if (option == "--save-frame") {
      options.savePath = value;
    } else if (option == "--save-looks") {
      options.looksPath = value;
    } else {
      break;
    }
  }
  if (arg + 1 >= argc || std::strcmp(argv[arg], "--") != 0) {
    std::fprintf(stderr,
                 "usage: startup_probe [--settle-ms N] [--poll-ms N] [--min-pixels N] "
                 "[--save-frame FILE.ppm] [--save-looks PREFIX] -- PROGRAM [ARGS...]\n");
    return 2;
  }

  Display* display = XOpenDisplay(nullptr);
  if (!display || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "startup_probe: no X display with MIT-SHM in $DISPLAY\n");
    return 2;
  }
  int status = 0;
  {
    ScreenRegion screen(display, bench::wholeScreen(display), "startup_probe");
    status = watch(screen, argv + arg + 1, options);
  }
  XCloseDisplay(display);
  return status;
}
