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

// True when `url` is the recovery screen: path "/index.html" on a local page
// (platform::is_local_page: vornel://localhost or http://vornel.localhost, no
// port on either), with no credentials, no query and no fragment, not even
// empty ones.
bool is_local_recovery_url(const url::Url& url);

}  // namespace vq::navigation
