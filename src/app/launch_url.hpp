#pragma once

#include <chrono>

#include "url/url.hpp"

namespace vq::app {

// The game root with the query pair desktop_launch = Unix time in
// milliseconds (0 before 1970), read from the wall clock.
url::Url launch_url(const url::Url& game_root);
url::Url launch_url_at(const url::Url& game_root, std::chrono::system_clock::time_point now);

}  // namespace vq::app
