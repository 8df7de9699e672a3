/*
 * Moves the process into its own mount namespace once and remembers the outcome, adding a user
 * namespace when it is not root.
 */
#include "private_mounts.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace quillet::testing {
namespace {

bool writeFile(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

bool enterOnce() {
  if (geteuid() != 0) {
    // Read before `unshare`, since in a new user namespace without a mapping both calls return the
    // overflow id.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // The kernel refuses an unprivileged `gid_map` until setgroups is denied.
    writeFile("/proc/self/setgroups", "deny");
    if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  } else if (unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  // Recursive and private, so that later mounts do not propagate back to the parent namespace.
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

bool enterPrivateMounts() {
  static const bool entered = enterOnce();
  return entered;
}

}  // namespace quillet::testing
