/*
 * Parses and serializes application/x-www-form-urlencoded text: the parser cuts the input at each
 * '&', splits each piece at its first '=' and decodes both halves, while the serializer
 * form-encodes each pair and joins them with '=' and '&'.
 */
#include "url/urlencoded.hpp"

#include <algorithm>

#include "url/percent_encoding.hpp"
#include "url/utf8.hpp"

namespace vq::url {

namespace {

// Plus signs become spaces before percent-decoding, so an encoded %2B still yields a literal '+'.
std::string decode_component(std::string_view bytes) {
  std::string plus_as_space(bytes);
  std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
  return to_valid_utf8(percent_decode(plus_as_space));
}

}  // namespace

std::vector<NameValue> parse_urlencoded(std::string_view input) {
  std::vector<NameValue> output;
  std::size_t start = 0;
  // The <= lets the piece after the last '&' be read; for "a&" that piece is empty and skipped,
  // and start then passes the size.
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) {
      end = input.size();
    }
    const std::string_view sequence = input.substr(start, end - start);
    start = end + 1;
    if (sequence.empty()) {
      continue;
    }
    const std::size_t equals = sequence.find('=');
    const std::string_view name = sequence.substr(0, equals);
    // Without '=' the whole sequence is the name and the value is empty.
    const std::string_view value = equals == std::string_view::npos ? std::string_view{} : sequence.substr(equals + 1);
    output.emplace_back(decode_component(name), decode_component(value));
  }
  return output;
}

std::string serialize_urlencoded(const std::vector<NameValue>& pairs) {
  std::string output;
  for (const auto& [name, value] : pairs) {
    if (!output.empty()) {
      output.push_back('&');
    }
    append_utf8_percent_encoded(output, name, PercentEncodeSet::FormUrlencoded, true);
    output.push_back('=');
    append_utf8_percent_encoded(output, value, PercentEncodeSet::FormUrlencoded, true);
  }
  return output;
}

}  // namespace vq::url
