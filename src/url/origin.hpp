#pragma once
// https://url.spec.whatwg.org/#concept-url-origin
// https://html.spec.whatwg.org/multipage/browsers.html#concept-origin

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "url/host.hpp"

namespace vq::url {

struct TupleOrigin {
  std::string scheme;
  Host host;
  std::optional<std::uint16_t> port;  // null when the URL's port is the scheme's default

  // Same origin: scheme, host and port (a default port counting as written).
  friend bool operator==(const TupleOrigin&, const TupleOrigin&);
};

// An opaque origin equals nothing, not even itself computed again.
struct OpaqueOrigin {};

class Origin {
 public:
  Origin() = default;
  explicit Origin(TupleOrigin tuple) : value_(std::move(tuple)) {}

  bool is_opaque() const { return std::holds_alternative<OpaqueOrigin>(value_); }
  const TupleOrigin* tuple() const { return std::get_if<TupleOrigin>(&value_); }

  // https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
  std::string serialize() const;

  // https://html.spec.whatwg.org/multipage/browsers.html#same-origin
  // Two opaque origins computed separately are never the same.
  bool same_origin(const Origin& other) const;

 private:
  std::variant<OpaqueOrigin, TupleOrigin> value_;
};

}  // namespace vq::url
