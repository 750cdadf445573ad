/*
 * Parses and serializes WHATWG URLs. `parse` cleans the input, then runs `BasicUrlParser`, a state
 * machine that writes straight into the private fields of a fresh `Url`. `basic_url_parse` first
 * adjusts an existing record with `prepare_for_override`, then runs the same machine from a given
 * state, with no base and no trimming. The parser moves a pointer over UTF-8 bytes. A state that
 * decrements the pointer makes the loop's increment show the same byte to the next state.
 * `buffer_` collects the scheme, the authority text, the host, the port digits or a path segment,
 * and a state clears it before the next one uses it. `Url` turns the record back into text through
 * `path` and `href`, and derives its origin.
 */
#include "url/url.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include "url/ascii.hpp"
#include "url/percent_encoding.hpp"
#include "url/urlencoded.hpp"
#include "url/utf8.hpp"

namespace vq::url {

namespace {

// Sentinel from `at()` for positions outside the input. Bytes come back as 0..255, so no byte can
// equal it.
constexpr int eof = -1;

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
  // Accepts both "C:" and "C|". Only the normalized form (colon) is stored, by the path state.
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view s) {
  // "c:/x", "c:?q" and "c:" qualify. In "c:x" the third byte is 'x', so it does not.
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
    return false;
  }
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view s) { return s == "." || ascii_iequal(s, "%2e"); }

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view s) {
  // The comparison is case-insensitive, so "%2E%2e" counts too. Path segments are tested after
  // percent-encoding, which is why the encoded forms matter.
  return s == ".." || ascii_iequal(s, ".%2e") || ascii_iequal(s, "%2e.") ||
         ascii_iequal(s, "%2e%2e");
}

// The cast keeps UTF-8 lead and continuation bytes (0x80 and up) out of the trim, since a signed
// char would make them negative and so `<= 0x20`.
bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
// Removed anywhere in the input, not just trimmed at the ends.
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// An exact, case-sensitive comparison. The parser lowercases the scheme before asking.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// "file" is special but has no default port, so it gets `nullopt` like a non-special scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// https://url.spec.whatwg.org/#concept-basic-url-parser
// Works on UTF-8 bytes: every decision the parser takes is on an ASCII code
// point, and every non-ASCII code point is percent-encoded or handed to the
// host parser whole, so walking bytes gives the result of walking code points.
class BasicUrlParser {
 public:
  // `special_` comes from the record's current scheme. An override run that starts past the scheme
  // state still needs it for backslash and empty-host handling.
  BasicUrlParser(std::string_view input, const Url* base, Url& url, std::optional<State> state_override)
      : input_(input), base_(base), url_(url), state_override_(state_override) {
    special_ = is_special_scheme(url_.scheme_);
  }

  std::expected<void, ParseError> run();

  // The entry points that set a component prepare the record first; doing it
  // here keeps each state's assumptions true whoever calls.
  static std::expected<void, ParseError> prepare_for_override(Url& url, State state) {
    switch (state) {
      // A list path becomes an empty opaque path. An existing opaque path is kept as it is.
      case State::OpaquePath:
        if (!url.opaque_path_) {
          url.path_segments_.clear();
          url.opaque_path_ = std::string{};
        }
        break;
      case State::PathStart:
      case State::Path:
        if (url.opaque_path_) {
          return std::unexpected(ParseError{"URL has an opaque path"});
        }
        break;
      case State::Query:
        if (!url.query_) url.query_ = std::string{};
        break;
      case State::Fragment:
        if (!url.fragment_) url.fragment_ = std::string{};
        break;
      default:
        break;
    }
    return {};
  }

 private:
  static std::unexpected<ParseError> failure(std::string_view reason) {
    return std::unexpected(ParseError{reason});
  }

  // Negative positions also give `eof`. The pointer can sit at -1 for one step when the scheme
  // state restarts the parse.
  int at(std::ptrdiff_t i) const {
    return (i >= 0 && i < size()) ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)]) : eof;
  }
  std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
  // The code point after the pointer.
  int next() const { return at(pointer_ + 1); }
  // The input from the pointer on.
  std::string_view from_pointer() const {
    // Empty once the pointer is at or past the end, so drive-letter checks at `eof` see nothing.
    return pointer_ >= size() ? std::string_view{} : input_.substr(static_cast<std::size_t>(pointer_));
  }

  // Every scheme change goes through here so that `special_` stays in step. `ends_segment`,
  // `ends_authority` and the query encoding all read it.
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
  }
  // Requires a non-null `base_`. Callers reach it only from states entered with a base.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }
  void copy_path_from_base() {
    url_.path_segments_ = base_->path_segments_;
    url_.opaque_path_ = base_->opaque_path_;
  }
  // "?" begins a new query and "#" the fragment: true when `c` is either.
  bool begin_query_or_fragment(int c, State& state) {
    if (c == '?') {
      url_.query_ = std::string{};
      state = State::Query;
      return true;
    }
    if (c == '#') {
      url_.fragment_ = std::string{};
      state = State::Fragment;
      return true;
    }
    return false;
  }
  // The relative and file states on input that does not start an authority:
  // the base's path and query, then a new query or the fragment may begin.
  // Any other code point drops the query and continues the path, which the
  // caller adjusts: true then.
  bool continue_from_base_path(int c, State& state) {
    copy_path_from_base();
    url_.query_ = base_->query_;
    if (begin_query_or_fragment(c, state) || c == eof) return false;
    url_.query_.reset();
    return true;
  }
  // https://url.spec.whatwg.org/#shorten-a-urls-path
  void shorten_path() {
    auto& path = url_.path_segments_;
    // A file URL whose only segment is a drive letter such as "C:" keeps it, so ".." cannot climb
    // above the drive. An empty path is left unchanged.
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    if (!path.empty()) {
      path.pop_back();
    }
  }
  // A backslash counts as a slash only for special schemes. In "foo:/a\b" it stays inside the
  // segment.
  bool ends_segment(int c) const { return c == '/' || (special_ && c == '\\'); }
  bool ends_authority(int c) const { return c == eof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\'); }

  // A view into the caller's storage: `parse` and `basic_url_parse` keep that storage alive for
  // the whole run.
  std::string_view input_;
  const Url* base_;
  Url& url_;
  std::optional<State> state_override_;
  bool special_ = false;
  // Signed so that it can hold -1 before the first byte.
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  // Set by the first '@'. Any later '@' turns the text read so far into more userinfo.
  bool at_sign_seen_ = false;
  // Keeps a ':' inside an IPv6 literal from being read as the port separator, for example in
  // "[::1]:80".
  bool inside_brackets_ = false;
  // The first ':' of the userinfo splits username from password. Any later ':' is encoded into the
  // password.
  bool password_token_seen_ = false;
};

std::expected<void, ParseError> BasicUrlParser::run() {
  const bool overridden = state_override_.has_value();
  // The loop ends only after an iteration that leaves the pointer at or past the end. So every run
  // reads `eof` at least once, and a state that steps back at `eof` reads it again.
  State state = state_override_.value_or(State::SchemeStart);

  for (;;) {
    const int c = at(pointer_);
    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer_.push_back(ascii_lower(c));
          state = State::Scheme;
        } else if (!overridden) {
          state = State::NoScheme;
          --pointer_;
        } else {
          return failure("scheme does not start with a letter");
        }
        break;

      case State::Scheme:
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(ascii_lower(c));
        } else if (c == ':') {
          // With an override, these three cases return success without changing the scheme. The
          // special and non-special kinds cannot be swapped, "file" cannot take credentials or a
          // port, and a file URL with an empty host keeps its scheme.
          if (overridden) {
            const bool buffer_special = is_special_scheme(buffer_);
            if (special_ != buffer_special) {
              return {};
            }
            if ((url_.includes_credentials() || url_.port_) && buffer_ == "file") {
              return {};
            }
            if (url_.scheme_ == "file" && url_.host_ && url_.host_->is_empty()) {
              return {};
            }
          }
          // `buffer_` is moved from and then cleared, so the buffer is known to be empty for later
          // states.
          set_scheme(std::move(buffer_));
          buffer_.clear();
          if (overridden) {
            if (url_.port_ && url_.port_ == default_port(url_.scheme_)) {
              url_.port_.reset();
            }
            return {};
          }
          if (url_.scheme_ == "file") {
            state = State::File;
          } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state = State::SpecialRelativeOrAuthority;
          } else if (special_) {
            state = State::SpecialAuthoritySlashes;
          } else if (next() == '/') {
            state = State::PathOrAuthority;
            ++pointer_;
          } else {
            // Anything else, such as "mailto:x", gets an opaque path. Any list segments are
            // discarded.
            url_.path_segments_.clear();
            url_.opaque_path_ = std::string{};
            state = State::OpaquePath;
          }
        } else if (!overridden) {
          // Not a scheme after all: start over, reading the input as relative.
          buffer_.clear();
          state = State::NoScheme;
          // Set to -1 so that the loop's increment restarts at byte 0. For example, "a/b" reaches
          // '/' inside the scheme and is reread as a relative reference.
          pointer_ = -1;
        } else {
          return failure("invalid scheme");
        }
        break;

      case State::NoScheme:
        // With an opaque base, only a fragment-only reference works. Base "mailto:x" with "#f"
        // gives "mailto:x#f"; with "y" it fails.
        if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) {
          return failure("relative URL without a usable base");
        }
        if (base_->has_opaque_path() && c == '#') {
          set_scheme(base_->scheme_);
          copy_path_from_base();
          url_.query_ = base_->query_;
          url_.fragment_ = std::string{};
          state = State::Fragment;
        } else if (base_->scheme_ != "file") {
          state = State::Relative;
          --pointer_;
        } else {
          state = State::File;
          --pointer_;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        // "//" after a scheme matching the base's starts a new authority. Both slashes are
        // consumed, since the increment skips the second.
        if (c == '/' && next() == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state = State::Relative;
          --pointer_;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --pointer_;
        }
        break;

      case State::Relative:
        if (base_ == nullptr) {
          return failure("relative URL without a base");
        }
        set_scheme(base_->scheme_);
        // A leading slash (or backslash for special schemes) keeps only the base's authority.
        // Anything else keeps the base's path as well.
        if (c == '/' || (special_ && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          copy_authority_from_base();
          if (continue_from_base_path(c, state)) {
            shorten_path();
            state = State::Path;
            --pointer_;
          }
        }
        break;

      case State::RelativeSlash:
        // For special schemes a second slash or backslash starts an authority. A single slash
        // followed by a path keeps the base's host and credentials.
        if (special_ && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          if (base_ == nullptr) {
            return failure("relative URL without a base");
          }
          copy_authority_from_base();
          state = State::Path;
          --pointer_;
        }
        break;

      case State::SpecialAuthoritySlashes:
        // Always ends in the ignore-slashes state. A "//" is consumed whole; otherwise the current
        // byte is read again, so "http:h" still finds host "h".
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && next() == '/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        // Eats any run of slashes and backslashes, so "http:\\\h" gives host "h".
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --pointer_;
        }
        break;

      case State::Authority:
        if (c == '@') {
          if (at_sign_seen_) {
            // Restores the earlier '@' inside the userinfo. "a:b@c@h" gives username "a" and
            // password "b%40c".
            buffer_.insert(0, "%40");
          }
          at_sign_seen_ = true;
          for (const char byte : buffer_) {
            if (byte == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            append_percent_encoded_byte(password_token_seen_ ? url_.password_ : url_.username_,
                                        static_cast<unsigned char>(byte), PercentEncodeSet::Userinfo);
          }
          buffer_.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen_ && buffer_.empty()) {
            return failure("credentials without a host");
          }
          // Steps back over the buffered text so the host state rereads it. In "u@h/", at the '/'
          // (index 3) with buffer "h", the pointer becomes 1 and the increment lands on 'h' at
          // index 2.
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state = State::Host;
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case State::Host:
      case State::Hostname:
        // Setting the host of a file URL uses the file-host rules instead, such as mapping
        // "localhost" to the empty host.
        if (overridden && url_.scheme_ == "file") {
          --pointer_;
          state = State::FileHost;
        } else if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) {
            return failure("missing host");
          }
          if (state_override_ == State::Hostname) {
            return failure("port given where only a host name is expected");
          }
          // The second argument is true for non-special schemes.
          auto host = parse_host(buffer_, !special_);
          if (!host) {
            return std::unexpected(host.error());
          }
          url_.host_ = std::move(*host);
          buffer_.clear();
          state = State::Port;
        } else if (ends_authority(c)) {
          --pointer_;
          if (special_ && buffer_.empty()) {
            return failure("missing host");
          }
          // Clearing the host of a URL that still has credentials or a port is ignored: success
          // with no change.
          if (overridden && buffer_.empty() && (url_.includes_credentials() || url_.port_)) {
            return {};
          }
          auto host = parse_host(buffer_, !special_);
          if (!host) {
            return std::unexpected(host.error());
          }
          url_.host_ = std::move(*host);
          buffer_.clear();
          state = State::PathStart;
          if (overridden) {
            return {};
          }
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case State::Port:
        // Digits only. Any other byte that does not end the authority fails below, unless an
        // override is active.
        if (is_ascii_digit(c)) {
          buffer_.push_back(static_cast<char>(c));
        } else if (ends_authority(c) || overridden) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (const char digit : buffer_) {
              // Checked after each digit, so the `uint32_t` never goes past 65535*10+9. "65536"
              // fails on its last digit, and "0080" is 80.
              port = port * 10 + static_cast<std::uint32_t>(digit - '0');
              if (port > 65535) {
                return failure("port out of range");
              }
            }
            const auto value = static_cast<std::uint16_t>(port);
            if (default_port(url_.scheme_) == value) {
              url_.port_.reset();
            } else {
              url_.port_ = value;
            }
            buffer_.clear();
            if (overridden) {
              return {};
            }
          }
          // An override that reaches a non-digit with no digits read, such as setting the port to
          // "x", fails.
          if (overridden) {
            return failure("missing port");
          }
          state = State::PathStart;
          --pointer_;
        } else {
          return failure("invalid port");
        }
        break;

      case State::File:
        set_scheme("file");
        // File URLs start with an empty host, replaced below when the base or the input gives one.
        url_.host_ = Host{EmptyHost{}};
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          if (continue_from_base_path(c, state)) {
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path();
            } else {
              url_.path_segments_.clear();
            }
            state = State::Path;
            --pointer_;
          }
        } else {
          state = State::Path;
          --pointer_;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_segments_.empty() &&
                is_normalized_windows_drive_letter(base_->path_segments_.front())) {
              url_.path_segments_.push_back(base_->path_segments_.front());
            }
          }
          state = State::Path;
          --pointer_;
        }
        break;

      case State::FileHost:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (!overridden && is_windows_drive_letter(buffer_)) {
            // The drive letter is the first path segment; the path state reads
            // it from the buffer.
            state = State::Path;
          } else if (buffer_.empty()) {
            url_.host_ = Host{EmptyHost{}};
            if (overridden) {
              return {};
            }
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer_, !special_);
            if (!host) {
              return std::unexpected(host.error());
            }
            if (const auto* domain = std::get_if<Domain>(&host->value()); domain && domain->value == "localhost") {
              *host = Host{EmptyHost{}};
            }
            url_.host_ = std::move(*host);
            if (overridden) {
              return {};
            }
            buffer_.clear();
            state = State::PathStart;
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case State::PathStart:
        // One leading slash or backslash is consumed; anything else is reread as path.
        if (special_) {
          state = State::Path;
          if (c != '/' && c != '\\') {
            --pointer_;
          }
        } else if (!overridden && (c == '?' || c == '#')) {
          begin_query_or_fragment(c, state);
        } else if (c != eof) {
          state = State::Path;
          if (c != '/') {
            --pointer_;
          }
        } else if (overridden && !url_.host_) {
          url_.path_segments_.emplace_back();
        }
        break;

      case State::Path:
        if (c == eof || ends_segment(c) || (!overridden && (c == '?' || c == '#'))) {
          const bool slash = ends_segment(c);
          if (is_double_dot_segment(buffer_)) {
            shorten_path();
            if (!slash) {
              url_.path_segments_.emplace_back();
            }
          } else if (is_single_dot_segment(buffer_)) {
            if (!slash) {
              url_.path_segments_.emplace_back();
            }
          } else {
            if (url_.scheme_ == "file" && url_.path_segments_.empty() && is_windows_drive_letter(buffer_)) {
              buffer_[1] = ':';
            }
            url_.path_segments_.push_back(buffer_);
          }
          buffer_.clear();
          // Returns false on a slash or at `eof`, so the state stays in the path.
          begin_query_or_fragment(c, state);
        } else {
          // The segment is stored encoded, so the dot tests above compare encoded text.
          append_percent_encoded_byte(buffer_, static_cast<unsigned char>(c), PercentEncodeSet::Path);
        }
        break;

      case State::OpaquePath:
        if (c == '?' || c == '#') {
          begin_query_or_fragment(c, state);
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded, so that
          // removing those later cannot leave a trailing space behind.
          const int following = next();
          *url_.opaque_path_ += (following == '?' || following == '#') ? "%20" : " ";
        } else if (c != eof) {
          append_percent_encoded_byte(*url_.opaque_path_, static_cast<unsigned char>(c),
                                      PercentEncodeSet::C0Control);
        }
        break;

      case State::Query:
        // Encoding byte by byte needs no buffer: with UTF-8 output each code
        // point's encoding does not depend on its neighbours.
        if ((!overridden && c == '#') || c == eof) {
          if (c == '#') {
            url_.fragment_ = std::string{};
            state = State::Fragment;
          }
        } else {
          append_percent_encoded_byte(*url_.query_, static_cast<unsigned char>(c),
                                      special_ ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
        }
        break;

      case State::Fragment:
        if (c != eof) {
          append_percent_encoded_byte(*url_.fragment_, static_cast<unsigned char>(c), PercentEncodeSet::Fragment);
        }
        break;
    }
    // Stops only after the last iteration has seen `eof`, as described where the loop begins.
    if (pointer_ >= size()) {
      break;
    }
    ++pointer_;
  }
  return {};
}

namespace {

// Valid UTF-8 with, for a fresh parse, leading and trailing C0 controls and
// spaces removed, and with every ASCII tab and newline removed.
std::string_view prepare_input(std::string_view input, bool trim, std::string& storage) {
  // `storage` holds any rewritten copy. The returned view may point into `input` or into
  // `storage`, so the caller must keep both alive while using it.
  if (!is_valid_utf8(input)) {
    storage = to_valid_utf8(input);
    input = storage;
  }
  // Only fresh parses trim the ends. An override keeps the value's leading and trailing bytes.
  if (trim) {
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  }
  // The input is copied only when there is something to remove. `cleaned` is built apart from
  // `storage`, so reading a view that already points into `storage` stays valid until the move.
  if (input.find_first_of("\t\n\r") != std::string_view::npos) {
    std::string cleaned;
    cleaned.reserve(input.size());
    for (const char c : input) {
      if (!is_tab_or_newline(c)) cleaned.push_back(c);
    }
    storage = std::move(cleaned);
    input = storage;
  }
  return input;
}

}  // namespace

// `base` may be null, in which case relative input fails. On failure the partly built record is
// discarded.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  std::string storage;
  const std::string_view prepared = prepare_input(input, true, storage);
  Url url;
  BasicUrlParser parser(prepared, base, url, std::nullopt);
  auto result = parser.run();
  if (!result) {
    return std::unexpected(result.error());
  }
  return url;
}

// Parses with no base. If the record cannot take this state (see `prepare_for_override`), it fails
// before any input is read.
std::expected<void, ParseError> basic_url_parse(std::string_view input, Url& url, State state_override) {
  if (auto prepared_record = BasicUrlParser::prepare_for_override(url, state_override); !prepared_record) {
    return prepared_record;
  }
  std::string storage;
  const std::string_view prepared = prepare_input(input, false, storage);
  BasicUrlParser parser(prepared, nullptr, url, state_override);
  return parser.run();
}

std::optional<std::string_view> Url::password() const {
  // The parser never stores an empty password as present, so empty means absent.
  if (password_.empty()) {
    return std::nullopt;
  }
  return std::string_view{password_};
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

// https://url.spec.whatwg.org/#url-path-serializer
std::string Url::path() const {
  // An opaque path is returned unchanged. A list path gets '/' before each segment, so [a, ""] is
  // "/a/" and an empty list is "".
  if (opaque_path_) {
    return *opaque_path_;
  }
  std::string out;
  for (const std::string& segment : path_segments_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

// https://url.spec.whatwg.org/#concept-url-serializer
std::string Url::href(bool exclude_fragment) const {
  std::string out = scheme_;
  out.push_back(':');
  if (host_) {
    out += "//";
    // Credentials appear only when a host is present. A password is written only when non-empty,
    // so "u@h" never becomes "u:@h".
    if (includes_credentials()) {
      out += username_;
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += host_->serialize();
    if (port_) {
      out.push_back(':');
      out += std::to_string(*port_);
    }
  }
  // Without this, a path starting with an empty segment would read back as a host.
  if (!host_ && !opaque_path_ && path_segments_.size() > 1 && path_segments_.front().empty()) {
    out += "/.";
  }
  out += path();
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  if (!exclude_fragment && fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

// https://url.spec.whatwg.org/#concept-url-origin
Origin Url::origin() const {
  if (scheme_ == "blob") {
    const auto path_url = parse(path());
    if (path_url && (path_url->scheme_ == "http" || path_url->scheme_ == "https")) {
      return path_url->origin();
    }
    return Origin{};
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
    return Origin{TupleOrigin{scheme_, host_.value_or(Host{}), port_}};
  }
  // file and every other scheme: opaque.
  return Origin{};
}

void Url::set_path(std::string_view path) {
  // An opaque path is left as it is. Otherwise the segments are cleared first, because the path
  // state only appends.
  if (opaque_path_) {
    return;
  }
  path_segments_.clear();
  // Parsing in path start state cannot fail on a URL without an opaque path.
  (void)basic_url_parse(path, *this, State::PathStart);
}

void Url::append_query_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
  if (pairs.empty()) {
    return;
  }
  const std::string serialized = serialize_urlencoded(pairs);
  // For example, query "a=1" with pairs {b, 2} gives "a=1&b=2". An absent or empty query is
  // replaced by the serialized pairs alone.
  if (query_ && !query_->empty()) {
    query_->push_back('&');
    *query_ += serialized;
  } else {
    query_ = serialized;
  }
}

std::expected<Url, ParseError> Url::join(std::string_view input) const { return parse(input, this); }

void Url::set_username(std::string_view value) {
  // Replaces the value whole after encoding with the Userinfo set. Whether the scheme allows
  // credentials is not checked here.
  username_ = utf8_percent_encode(value, PercentEncodeSet::Userinfo);
}

void Url::set_password(std::string_view value) {
  password_ = utf8_percent_encode(value, PercentEncodeSet::Userinfo);
}

}  // namespace vq::url
