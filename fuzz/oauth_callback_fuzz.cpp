// validate_callback_request on arbitrary text. An accepted request must give
// the game root carrying exactly an acceptable set of return pairs.
//
// Input: a first byte chooses the form. Even: the rest is the whole request
// text. Odd: the rest goes into a well-formed request, up to its first LF
// into the query and after it into further header lines, so that the deep
// steps are reached often.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "oauth/callback_request.hpp"
#include "fuzz_support.hpp"
#include "url/urlencoded.hpp"

namespace {

constexpr std::uint16_t port = 8080;
constexpr std::string_view token = "t0k";
constexpr std::string_view recorded_state = "s1";

using vq::fuzz::fail;
using vq::fuzz::game_root;

std::string build_request(std::string_view input) {
  if (input.empty() || (static_cast<unsigned char>(input[0]) & 1) == 0) {
    return std::string(input.empty() ? input : input.substr(1));
  }
  input.remove_prefix(1);
  const auto split = input.find('\n');
  const std::string_view query = input.substr(0, split);
  const std::string_view headers = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  std::string text = "GET /oauth/callback/";
  text += token;
  text += "?";
  text += query;
  text += " HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n";
  text += headers;
  text += "\r\n\r\n";
  return text;
}

void check_result(const vq::url::Url& result) {
  const std::string href = result.href();
  const auto again = vq::url::parse(href);
  if (!again || again->href() != href) fail("result does not round-trip", href);
  if (result.scheme() != "https" || !result.host() || result.host()->serialize() != "play.vornelquisk.com" ||
      result.port() || result.path() != "/" || result.fragment() || !result.query()) {
    fail("result is not the game root with a query", href);
  }
  const auto pairs = vq::url::parse_urlencoded(*result.query());
  std::size_t states = 0, outcomes = 0;
  for (const auto& [name, value] : pairs) {
    if (name == "state") {
      ++states;
      if (value != recorded_state) fail("result carries another state", href);
    } else if (name == "code" || name == "error") {
      ++outcomes;
      if (value.empty()) fail("result carries an empty outcome", href);
    } else if (name != "error_description") {
      fail("result carries an unexpected pair", href);
    }
  }
  if (states != 1 || outcomes != 1) fail("result has the wrong pairs", href);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string request = build_request(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto result = vq::oauth::validate_callback_request(request, port, token, recorded_state, game_root());
  if (result) check_result(*result);
  return 0;
}
