/*
 * Checks one raw HTTP request received by the loopback return listener. It must be a single GET to
 * the expected callback path, with one Host header naming the listener. Its query must carry only
 * the known return keys, each at most once, with the recorded state and exactly one of code or
 * error. Splitting, header collection, whitespace trimming and the key helpers feed
 * validate_callback_request, which returns the game root with the received pairs appended, or
 * nothing.
 */
#include "oauth/callback_request.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <limits>
#include <string>

#include "url/ascii.hpp"

namespace vq::oauth {

namespace {

// Every piece between separators, empty ones included.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    // With no further separator the rest becomes the last piece, so the result always holds at
    // least one element, even for empty text.
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
}

// "GET {target} HTTP/1.1", split at single spaces; gives the target.
std::optional<std::string_view> request_target(std::string_view request_line) {
  const auto pieces = split(request_line, " ");
  // Splitting on single spaces means doubled spaces produce extra empty pieces and fail the count
  // of three.
  if (pieces.size() != 3) return std::nullopt;
  if (pieces[0] != "GET") return std::nullopt;
  const std::string_view target = pieces[1];
  if (target.empty() || target.front() != '/') return std::nullopt;
  // A target that starts with "//" is refused; only a single leading slash is accepted.
  if (target.size() > 1 && target[1] == '/') return std::nullopt;
  if (pieces[2] != "HTTP/1.1") return std::nullopt;
  return target;
}

const url::NameValue* find_first(const std::vector<url::NameValue>& pairs, std::string_view name) {
  for (const auto& pair : pairs) {
    if (pair.first == name) return &pair;
  }
  return nullptr;
}

constexpr std::array<std::string_view, 4> return_keys = {"state", "code", "error", "error_description"};

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  // Lengths beyond int32_t cannot be indexed by the ICU macros, so such text is returned
  // untrimmed.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return text;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    // U8_NEXT yields a negative code point for ill-formed bytes, which stops the scan like any
    // non-space.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    // U8_PREV steps back from `previous` without going below `begin`, so the two scans never
    // cross.
    U8_PREV(bytes, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::vector<HeaderLine> collect_host_headers(const std::vector<std::string_view>& lines) {
  std::vector<HeaderLine> hosts;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t colon = line.find(':');
    // Header lines are matched by shape only. "Host: x" has its colon at byte 4 and counts, while
    // "Host : x" (colon at 5) and "X-Host: x" (colon at 6) are skipped.
    if (colon != 4 || !url::ascii_iequal(line.substr(0, 4), "host")) continue;
    hosts.emplace_back(line.substr(0, 4), line.substr(5));
  }
  return hosts;
}

bool has_unexpected_return_key(const std::vector<url::NameValue>& pairs) {
  for (const auto& [name, value] : pairs) {
    bool known = false;
    for (auto key : return_keys) known = known || name == key;
    if (!known) return true;
  }
  return false;
}

std::size_t count_key(const std::vector<url::NameValue>& pairs, std::string_view name) {
  std::size_t count = 0;
  for (const auto& pair : pairs) count += pair.first == name ? 1 : 0;
  return count;
}

const url::NameValue* find_return_state(const std::vector<url::NameValue>& pairs) {
  return find_first(pairs, "state");
}
const url::NameValue* find_return_code(const std::vector<url::NameValue>& pairs) { return find_first(pairs, "code"); }
const url::NameValue* find_return_error(const std::vector<url::NameValue>& pairs) {
  return find_first(pairs, "error");
}

std::optional<url::Url> validate_callback_request(std::string_view request, std::uint16_t port,
                                                  std::string_view token, std::string_view recorded_state,
                                                  const url::Url& game_root) {
  const auto lines = split(request, "\r\n");
  // split always yields at least one piece, so front() is valid even for an empty request.
  const auto target = request_target(lines.front());
  if (!target) return std::nullopt;

  const std::string expected_host = "127.0.0.1:" + std::to_string(port);

  // Every line after the request line counts, also those after the empty
  // line: a second Host anywhere makes the request ambiguous.
  const auto hosts = collect_host_headers(lines);
  if (hosts.size() != 1) return std::nullopt;
  if (trim_unicode_white_space(hosts.front().second) != expected_host) return std::nullopt;

  // The parsed form is what is tested, so dot segments, backslashes and
  // stray tabs cannot dress up another path as the return path.
  std::string address = "http://" + expected_host;
  address += *target;
  const auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;

  std::string expected_path = "/oauth/callback/";
  expected_path += token;
  if (parsed->path() != expected_path) return std::nullopt;
  if (parsed->fragment()) return std::nullopt;

  const auto pairs = url::parse_urlencoded(parsed->query().value_or(std::string()));
  if (has_unexpected_return_key(pairs)) return std::nullopt;
  for (auto key : return_keys) {
    // A repeated known key is refused even when both copies agree.
    if (count_key(pairs, key) > 1) return std::nullopt;
  }

  const auto* state = find_return_state(pairs);
  if (state == nullptr || state->second != recorded_state) return std::nullopt;

  const auto* code = find_return_code(pairs);
  const auto* error = find_return_error(pairs);
  // Exactly one of code and error must be present: both or neither is refused.
  if ((code == nullptr) == (error == nullptr)) return std::nullopt;
  const auto* outcome = code != nullptr ? code : error;
  if (outcome->second.empty()) return std::nullopt;

  url::Url result = game_root;
  result.append_query_pairs(pairs);
  return result;
}

}  // namespace vq::oauth
