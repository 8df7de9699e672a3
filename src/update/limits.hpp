#pragma once

#include <cstddef>
#include <cstdint>

namespace quillet::update {

// Bounds on what an update server can make the program hold or wait for. The manifest is
// unsigned outside input, and the package is only trusted once its signature verifies, so
// neither may grow memory or stall a task without end.
struct UpdateLimits {
  // Redirects followed per request.
  static constexpr long kMaxRedirects = 10;
  // A manifest larger than this is no manifest.
  static constexpr std::size_t kMaxManifestBytes = 4 * 1024 * 1024;
  // The package is kept whole in a temporary file until it is installed; a release is far
  // smaller than this.
  static constexpr std::size_t kMaxPackageBytes = 512 * 1024 * 1024;
  // A transfer that moves less than one byte per second for this long is given up.
  static constexpr long kStallSeconds = 60;
  // Connecting (DNS, TCP, TLS) may take at most this long.
  static constexpr long kConnectSeconds = 60;
};

// Fixed names of the running program's platform.
struct UpdateTarget {
  static constexpr const char* kTargetName = "linux";
  static constexpr const char* kArch = "x86_64";
};

}  // namespace quillet::update
