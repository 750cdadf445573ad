#include "url/origin.hpp"

#include "url/url.hpp"

namespace vq::url {

bool operator==(const TupleOrigin& a, const TupleOrigin& b) {
  // A port equal to the scheme's default compares as if it were absent.
  const auto effective_port = [](const TupleOrigin& origin) {
    return origin.port ? origin.port : default_port(origin.scheme);
  };
  return a.scheme == b.scheme && a.host == b.host && effective_port(a) == effective_port(b);
}

std::string Origin::serialize() const {
  const TupleOrigin* t = tuple();
  if (t == nullptr) {
    return "null";
  }
  std::string out = t->scheme + "://" + t->host.serialize();
  if (t->port && t->port != default_port(t->scheme)) {
    out.push_back(':');
    out += std::to_string(*t->port);
  }
  return out;
}

bool Origin::same_origin(const Origin& other) const {
  const TupleOrigin* a = tuple();
  const TupleOrigin* b = other.tuple();
  return a != nullptr && b != nullptr && *a == *b;
}

}  // namespace vq::url
