#pragma once
// https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace vq::url {

struct ParseError;

struct Domain {
  std::string value;  // ASCII, lower-case after domain to ASCII
  friend bool operator==(const Domain&, const Domain&) = default;
};
struct Ipv4Address {
  std::uint32_t value = 0;
  friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};
struct Ipv6Address {
  std::array<std::uint16_t, 8> pieces{};
  friend bool operator==(const Ipv6Address&, const Ipv6Address&) = default;
};
struct OpaqueHost {
  std::string value;  // as written, percent-encoded with the C0 control set
  friend bool operator==(const OpaqueHost&, const OpaqueHost&) = default;
};
struct EmptyHost {
  friend bool operator==(const EmptyHost&, const EmptyHost&) = default;
};

// A host is a domain, an IP address, an opaque host or the empty host.
class Host {
 public:
  using Value = std::variant<Domain, Ipv4Address, Ipv6Address, OpaqueHost, EmptyHost>;

  Host() = default;
  explicit Host(Value value) : value_(std::move(value)) {}

  const Value& value() const { return value_; }
  bool is_empty() const { return std::holds_alternative<EmptyHost>(value_); }

  // https://url.spec.whatwg.org/#concept-host-serializer
  std::string serialize() const;

  friend bool operator==(const Host&, const Host&) = default;

 private:
  Value value_{EmptyHost{}};
};

// https://url.spec.whatwg.org/#concept-host-parser
std::expected<Host, ParseError> parse_host(std::string_view input, bool is_opaque);

// https://url.spec.whatwg.org/#concept-domain-to-ascii (be_strict = false in the parser)
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain, bool be_strict);

}  // namespace vq::url
