// Starts a program and watches the screen of the X display in $DISPLAY until the program has
// painted, without asking the program anything. Prints "key value" lines on standard output:
//   exec-ns      CLOCK_MONOTONIC just before the program is started
//   paint-ns     the first look at the screen where at least --min-pixels pixels differ from
//                the screen before the start
//   complete-ns  the first look at which the painted area reached 90% of what it is at the end
//                of --settle-ms after the paint
//   processes, rss-kb, pss-kb   the program and every process under it, at the end of that time
// then ends the program's process tree. Exit status 1 if the program ended or never painted.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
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

// The root window's pixels, read through shared memory (a copy per look costs a few ms).
class ScreenReader {
 public:
  explicit ScreenReader(Display* display) : display_(display) {
    const int screen = DefaultScreen(display);
    root_ = RootWindow(display, screen);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                             ZPixmap, nullptr, &segment_, DisplayWidth(display, screen),
                             DisplayHeight(display, screen));
    if (!image_ || image_->bits_per_pixel != 32) {
      std::fprintf(stderr, "startup_probe: needs a 24- or 32-bit screen with MIT-SHM\n");
      std::exit(2);
    }
    segment_.shmid = shmget(IPC_PRIVATE, image_->bytes_per_line * image_->height, IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    XShmAttach(display, &segment_);
    XSync(display, False);
    shmctl(segment_.shmid, IPC_RMID, nullptr);
  }
  ~ScreenReader() {
    XShmDetach(display_, &segment_);
    XDestroyImage(image_);
    shmdt(segment_.shmaddr);
  }

  // The current screen, one 32-bit word per pixel with the unused byte cleared.
  const std::vector<std::uint32_t>& read() {
    XShmGetImage(display_, root_, image_, 0, 0, AllPlanes);
    const std::size_t count = static_cast<std::size_t>(image_->width) * image_->height;
    pixels_.resize(count);
    std::memcpy(pixels_.data(), image_->data, count * 4);
    for (auto& pixel : pixels_) pixel &= 0x00ffffff;
    return pixels_;
  }

 private:
  Display* display_;
  Window root_{};
  XImage* image_{};
  XShmSegmentInfo segment_{};
  std::vector<std::uint32_t> pixels_;
};

std::size_t differingPixels(const std::vector<std::uint32_t>& a,
                            const std::vector<std::uint32_t>& b) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
  return count;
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
  int timeoutMs = 60000;
  int pollMs = 10;
  std::size_t minPixels = 100;
};

// Starts `command` and reports on it; the exit status of the probe.
int watch(ScreenReader& screen, char** command, const Options& options) {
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

  std::int64_t paintNs = 0;
  while (nowNs() - execNs < options.timeoutMs * 1000000LL) {
    if (differingPixels(screen.read(), before) >= options.minPixels) {
      paintNs = nowNs();
      break;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fprintf(stderr, "startup_probe: %s ended before it painted\n", command[0]);
      return 1;
    }
    sleepMs(options.pollMs);
  }
  if (!paintNs) {
    std::fprintf(stderr, "startup_probe: no paint within %d ms\n", options.timeoutMs);
    endTree(child);
    return 1;
  }
  std::printf("paint-ns %lld\n", static_cast<long long>(paintNs));

  // Every look until the settle time is over: when, and how many pixels differed.
  std::vector<std::pair<std::int64_t, std::size_t>> looks;
  while (nowNs() - paintNs < options.settleMs * 1000000LL) {
    sleepMs(options.pollMs);
    looks.emplace_back(nowNs(), differingPixels(screen.read(), before));
  }
  // Animations keep changing a few pixels, so "complete" is the first look with at least 90%
  // of the painted area of the last one.
  std::int64_t completeNs = paintNs;
  for (const auto& [time, count] : looks) {
    if (count * 10 >= looks.back().second * 9) {
      completeNs = time;
      break;
    }
  }
  std::printf("complete-ns %lld\n", static_cast<long long>(completeNs));

  long rss = 0, pss = 0;
  const std::vector<pid_t> tree = processTree(child);
  for (pid_t pid : tree) {
    const std::string proc = "/proc/" + std::to_string(pid);
    rss += kilobytes(proc + "/status", "VmRSS:");
    pss += kilobytes(proc + "/smaps_rollup", "Pss:");
  }
  std::printf("processes %zu\nrss-kb %ld\npss-kb %ld\n", tree.size(), rss, pss);
  std::fflush(stdout);
  endTree(child);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int arg = 1;
  for (; arg + 1 < argc && std::strcmp(argv[arg], "--") != 0; arg += 2) {
    const std::string option = argv[arg];
    const long value = std::atol(argv[arg + 1]);
    if (option == "--settle-ms") {
      options.settleMs = static_cast<int>(value);
    } else if (option == "--timeout-ms") {
      options.timeoutMs = static_cast<int>(value);
    } else if (option == "--poll-ms") {
      options.pollMs = static_cast<int>(value);
    } else if (option == "--min-pixels") {
      options.minPixels = static_cast<std::size_t>(value);
    } else {
      break;
    }
  }
  if (arg + 1 >= argc || std::strcmp(argv[arg], "--") != 0) {
    std::fprintf(stderr,
                 "usage: startup_probe [--settle-ms N] [--timeout-ms N] [--poll-ms N] "
                 "[--min-pixels N] -- PROGRAM [ARGS...]\n");
    return 2;
  }

  Display* display = XOpenDisplay(nullptr);
  if (!display || !XShmQueryExtension(display)) {
    std::fprintf(stderr, "startup_probe: no X display with MIT-SHM in $DISPLAY\n");
    return 2;
  }
  int status = 0;
  {
    ScreenReader screen(display);
    status = watch(screen, argv + arg + 1, options);
  }
  XCloseDisplay(display);
  return status;
}
