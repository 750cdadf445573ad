#include "navigation/address_checks.hpp"

#include "platform/ipc/access.hpp"

namespace vq::navigation {

namespace {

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
  // A local page to the access decision too, so the two never disagree on a port.
  return platform::is_local_page(url) && !has_credentials(url) && !url.query() && !url.fragment() &&
         url.path() == "/index.html";
}

}  // namespace vq::navigation
