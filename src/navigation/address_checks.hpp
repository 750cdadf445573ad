#pragma once
// The two address predicates every origin decision of the client rests on.
// Both are pure: no state, no failure.

#include "url/url.hpp"

namespace vq::navigation {

// True when `candidate` has the origin of `reference` (scheme, host and port,
// a default port counting as written; a blob URL has the origin of the URL in
// its path) and carries neither username nor password. An opaque origin never
// matches, not even that of the same address. Only `candidate`'s credentials
// are looked at.
bool same_origin_without_credentials(const url::Url& candidate, const url::Url& reference);

// True when `url` is the recovery screen: path "/index.html" on the embedded-asset
// origin, either vornel://localhost (any port) or http://vornel.localhost (no
// port), with no credentials, no query and no fragment, not even empty ones.
bool is_local_recovery_url(const url::Url& url);

}  // namespace vq::navigation
