/*
 * Builds the embedded-asset response for a request path: the exact document or the fallback, a
 * content type from its extension, and for HTML a security policy with the provider's hashes
 * merged in. policy_with_hashes splits at ';', trims and drops empty directives, adds each hash to
 * the first matching directive, then rejoins with "; ".
 */
#include "platform/assets/asset_response.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "url/ascii.hpp"

namespace vq::platform {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Directive names compare without regard to ASCII case.
bool names_directive(std::string_view directive, std::string_view name) {
  // The name ends at the first space, so "SCRIPT-SRC 'self'" matches "script-src" but
  // "script-src-elem" does not.
  const auto end = std::find_if(directive.begin(), directive.end(), is_space);
  return url::ascii_iequal(std::string_view(directive.begin(), end), name);
}

std::string_view directive_for(CspHashKind kind) {
  return kind == CspHashKind::script ? "script-src" : "style-src";
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".webp", "image/webp"},
  }};
  for (const auto& [extension, type] : types) {
    // Suffixes compare case-sensitively, so ".HTML" falls to application/octet-stream.
    if (ends_with(path, extension)) return type;
  }
  return "application/octet-stream";
}

std::string policy_with_hashes(std::string_view policy, std::span<const CspHash> hashes) {
  std::vector<std::string> directives;
  while (!policy.empty()) {
    // With no ';' left, find gives npos and min turns it into the rest of the text.
    const std::size_t semicolon = std::min(policy.find(';'), policy.size());
    const std::string_view directive = trim(policy.substr(0, semicolon));
    if (!directive.empty()) directives.emplace_back(directive);
    // Skips the semicolon too; on the last directive min stops at the end.
    policy.remove_prefix(std::min(semicolon + 1, policy.size()));
  }
  for (const CspHash& hash : hashes) {
    const std::string_view name = directive_for(hash.kind);
    auto it = std::ranges::find_if(directives,
                                   [&](const std::string& d) { return names_directive(d, name); });
    // A missing directive is added at the end. With "default-src 'self'" and a style hash S the
    // result is "default-src 'self'; style-src S".
    if (it == directives.end()) it = directives.insert(directives.end(), std::string(name));
    *it += ' ';
    *it += hash.source;
  }
  std::string joined;
  for (const std::string& directive : directives) {
    if (!joined.empty()) joined += "; ";
    joined += directive;
  }
  return joined;
}

std::optional<AssetResponse> serve_embedded_asset(const EmbeddedAssets& assets,
                                                  std::string_view request_path,
                                                  std::string_view built_in_policy) {
  std::string_view path = request_path;
  std::optional<std::vector<std::uint8_t>> body = assets.get(path);
  // An absent or undecodable document falls back to "/index.html", and its type and policy follow
  // that path.
  if (!body) {
    path = fallback_document_path;
    body = assets.get(path);
    if (!body) return std::nullopt;
  }
  AssetResponse response{std::string(path), std::string(content_type_for(path)), std::move(*body),
                         std::nullopt};
  // Only HTML carries a policy, fallback included.
  if (ends_with(path, ".html")) {
    response.content_security_policy = policy_with_hashes(built_in_policy, assets.csp_hashes(path));
  }
  return response;
}

}  // namespace vq::platform
