#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quillet::assets {

// One interface file as stored in the program: its path below the build output ("/index.html")
// and its Brotli-compressed bytes.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// The interface files compiled into the program; immutable, looked up by exact key.
class AssetTable {
 public:
  constexpr explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  /// The entry stored under exactly `key`, or null.
  const AssetEntry* find(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

/// The table the build produced from the interface's build output.
const AssetTable& embeddedAssets();

}  // namespace quillet::assets
