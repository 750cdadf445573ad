/*
 * launch_url reads the wall clock, and launch_url_at takes the time from its caller; a copy of the
 * root gets the millisecond stamp, so launches in different milliseconds get different addresses.
 */
#include "app/launch_url.hpp"

#include <string>

#include "platform/api/clock.hpp"

namespace vq::app {

url::Url launch_url(const url::Url& game_root) { return launch_url_at(game_root, platform::wall_now()); }

url::Url launch_url_at(const url::Url& game_root, std::chrono::system_clock::time_point now) {
  url::Url launch = game_root;
  launch.append_query_pairs({{"desktop_launch", std::to_string(platform::unix_millis(now))}});
  return launch;
}

}  // namespace vq::app
