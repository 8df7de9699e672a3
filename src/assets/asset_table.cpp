/*
 * A linear, case-sensitive scan; the returned pointer refers into the table's own span.
 */
#include "assets/asset_table.hpp"

namespace quillet::assets {

const AssetEntry* AssetTable::find(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

}  // namespace quillet::assets
