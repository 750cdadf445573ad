#pragma once
// https://url.spec.whatwg.org/#application/x-www-form-urlencoded

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vq::url {

using NameValue = std::pair<std::string, std::string>;

// https://url.spec.whatwg.org/#concept-urlencoded-parser
// Splits at "&", skips empty pieces, splits at the first "=", turns "+" into a
// space, percent-decodes, and reads the bytes as UTF-8 with U+FFFD.
std::vector<NameValue> parse_urlencoded(std::string_view input);

// https://url.spec.whatwg.org/#concept-urlencoded-serializer (UTF-8)
std::string serialize_urlencoded(const std::vector<NameValue>& pairs);

}  // namespace vq::url
