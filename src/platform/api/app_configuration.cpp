/*
 * Parses Semantic Versioning text into SemVer by peeling off build metadata after the first '+',
 * then a pre-release after the first '-' of the rest, checking each as dot-separated identifiers,
 * and reading the remainder as exactly three numbers; each failure message quotes the whole input.
 */
#include "platform/api/app_configuration.hpp"

#include <charconv>

#include "url/ascii.hpp"

namespace vq::platform {
namespace {

// A numeric identifier: digits only, no leading zero unless it is "0".
bool parse_number(std::string_view text, std::uint64_t& out) {
  // Checked before from_chars, which would read "01" as 1; empty text fails too.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones in the
// pre-release part take no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    // At the last identifier dot is npos and substr takes the rest; an empty id rejects "a..b" and
    // a leading or trailing dot.
    std::string_view id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return false;
    bool numeric = true;
    for (char c : id) {
      if (!url::is_ascii_alphanumeric(c) && c != '-') return false;
      numeric = numeric && url::is_ascii_digit(c);
    }
    if (numeric && numeric_without_leading_zero && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    version.build_metadata = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build_metadata, false)) return fail("invalid build metadata in version " + std::string(text));
    core = core.substr(0, plus);
  }
  // Searched only after the '+' part is cut off, so "1.0.0+x-y" has no pre-release, while
  // "1.0.0-a-b" gets pre-release "a-b".
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true)) return fail("invalid pre-release in version " + std::string(text));
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return fail("version " + std::string(text) + " is not major.minor.patch");
    if (!parse_number(core.substr(0, dot), *parts[i])) return fail("invalid number in version " + std::string(text));
    if (!last) core = core.substr(dot + 1);
  }
  return version;
}

}  // namespace vq::platform
