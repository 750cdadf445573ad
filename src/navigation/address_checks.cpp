/*
 * Pure URL predicates: an origin match that also refuses any username or password, and the exact
 * shape of the recovery screen's address on the two embedded-asset forms.
 */
#include "navigation/address_checks.hpp"

#include <variant>

#include "platform/assets/scheme.hpp"

namespace vq::navigation {

namespace {

// A password counts when it is present at all, even empty.
bool has_credentials(const url::Url& url) { return !url.username().empty() || url.password().has_value(); }

}  // namespace

bool same_origin_without_credentials(const url::Url& candidate, const url::Url& reference) {
  if (!candidate.origin().same_origin(reference.origin())) {
    return false;
  }
  if (has_credentials(candidate)) {
    return false;
  }
  return true;
}

bool is_local_recovery_url(const url::Url& url) {
  // Query and fragment are tested for presence, so "/index.html?" fails like "/index.html?a=1".
  if (has_credentials(url) || url.query() || url.fragment()) {
    return false;
  }
  if (url.path() != "/index.html") {
    return false;
  }
  const auto& host = url.host();
  if (!host) {
    return false;
  }
  if (url.scheme() == platform::embedded_asset_scheme) {
    // Opaque host: compared as written, so "LOCALHOST" does not pass.
    const auto* opaque = std::get_if<url::OpaqueHost>(&host->value());
    return opaque != nullptr && opaque->value == platform::embedded_asset_host;
  }
  if (url.scheme() == "http") {
    const auto* domain = std::get_if<url::Domain>(&host->value());
    // Only this form checks the port; the embedded-asset scheme above accepts any.
    return domain != nullptr && domain->value == platform::embedded_asset_http_host && !url.port();
  }
  return false;
}

}  // namespace vq::navigation
