#pragma once

namespace quillet::testing {

// Gives this test process mounts of its own, so that a test can mount a small file system (a
// full or read-only disk) without touching the machine's: as an ordinary user through a user
// namespace, as root directly, since permissions cannot stop root. Must be called while the
// process has one thread; later calls answer what the first one did.
bool enterPrivateMounts();

}  // namespace quillet::testing
