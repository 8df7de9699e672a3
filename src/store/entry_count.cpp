#include "store/entry_count.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace quillet::store {
namespace {

// Counts the values that sit directly inside the outermost array; deeper values only move the
// depth. A plain parse would build every string of a conversation that may hold megabytes.
class TopLevelCounter : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::size_t entries = 0;
  bool isArray = false;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool start_object(std::size_t) override { return open(false); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool scalar() {
    if (depth_ == 1) ++entries;
    return true;
  }
  bool open(bool array) {
    if (depth_ == 0) isArray = array;
    scalar();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
};

}  // namespace

std::optional<std::size_t> countArrayEntries(std::string_view text) {
  TopLevelCounter counter;
  const bool parsed =
      nlohmann::json::sax_parse(text, &counter, nlohmann::json::input_format_t::json,
                                /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed || !counter.isArray) return std::nullopt;
  return counter.entries;
}

}  // namespace quillet::store
