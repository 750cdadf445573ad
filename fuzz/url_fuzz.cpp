// Parse, serialise, parse the serialisation again: the second parse must
// succeed and give the same text. Input: the URL, optionally followed by the
// bytes FF FE and a base URL (a pair that never occurs in valid UTF-8).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.hpp"
#include "url/urlencoded.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view first, std::string_view second) {
  std::fprintf(stderr, "%s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(first.size()), first.data(),
               static_cast<int>(second.size()), second.data());
  std::abort();
}

void check_round_trip(const vq::url::Url& url) {
  const std::string href = url.href();
  const auto again = vq::url::parse(href);
  if (!again) {
    fail("serialisation does not parse", href, again.error().reason);
  }
  const std::string href_again = again->href();
  if (href_again != href) {
    fail("serialisation changes when parsed again", href, href_again);
  }
  if (again->origin().serialize() != url.origin().serialize()) {
    fail("origin changes when parsed again", url.origin().serialize(), again->origin().serialize());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t separator = bytes.find("\xFF\xFE");
  const std::string_view input = bytes.substr(0, separator);

  vq::url::Url url;
  if (separator == std::string_view::npos) {
    auto parsed = vq::url::parse(input);
    if (!parsed) return 0;
    url = std::move(*parsed);
  } else {
    const auto base = vq::url::parse(bytes.substr(separator + 2));
    if (!base) return 0;
    check_round_trip(*base);
    auto parsed = vq::url::parse(input, &*base);
    if (!parsed) return 0;
    url = std::move(*parsed);
  }
  check_round_trip(url);

  // The other entry points only have to stay defined on any input.
  (void)vq::url::serialize_urlencoded(vq::url::parse_urlencoded(url.query().value_or("")));
  vq::url::Url changed = url;
  const auto state = static_cast<vq::url::State>(size % (static_cast<std::size_t>(vq::url::State::Fragment) + 1));
  (void)vq::url::basic_url_parse(input, changed, state);
  (void)changed.href();
  return 0;
}
