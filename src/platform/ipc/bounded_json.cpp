/*
 * Parses untrusted JSON in two passes. The first is a SAX pass that only tracks how deeply arrays
 * and objects nest, and it stops at the first level beyond the limit or at the first syntax error.
 * The second is an ordinary non-throwing parse into a value, which only runs once the first pass
 * succeeded, so the tree-building parser never sees a document the counter refused.
 */
#include "platform/ipc/bounded_json.hpp"

namespace vq::platform {
namespace {

// A first pass that only counts depth; the real parse runs once the document
// is known to be shallow enough.
class DepthCheck : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit DepthCheck(std::size_t limit) : limit_(limit) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Increments before comparing. With limit 2, "[[1]]" reaches depth 2 and passes, while "[[[1]]]"
  // reaches 3, and the false return aborts sax_parse. With limit 0 every array or object is
  // refused, but a bare scalar still parses.
  bool enter() { return ++depth_ <= limit_; }
  bool leave() {
    --depth_;
    return true;
  }

  std::size_t limit_;
  std::size_t depth_ = 0;
};

}  // namespace

std::optional<nlohmann::json> parse_bounded_json(std::string_view text, std::size_t limit) {
  DepthCheck check(limit);
  // sax_parse yields false both when a handler returned false (too deep) and when parse_error was
  // reached (bad syntax).
  if (!nlohmann::json::sax_parse(text, &check)) return std::nullopt;
  // With no callback and exceptions off, a syntax error yields a discarded value instead of
  // throwing.
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace vq::platform
