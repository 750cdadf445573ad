/*
 * Checks the launch URL and page script builders against fixed inputs. launch_url_at puts
 * desktop_launch, set to the time's whole milliseconds since the epoch, on the game root as the
 * only query pair, and launch_url does the same with the current wall clock. build_page_script
 * returns a fixed script. When the page's origin equals the game root's origin, that script
 * defines a frozen window object whose two functions invoke prepare_discord and open_discord over
 * the page's IPC bridge.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/launch_url.hpp"
#include "app/page_script.hpp"
#include "fake_platform.hpp"

namespace vq::app {
namespace {

using namespace std::chrono;

using test::parsed;

TEST(LaunchUrl, AppendsTheMillisecondsAsTheOnlyPair) {
  const auto root = parsed("https://play.vornelquisk.com/");
  // 1'700'000'000 s plus 123'987'654 ns gives 1700000000123 ms: the trailing 987'654 ns are
  // dropped, not rounded up.
  system_clock::time_point t{seconds(1'700'000'000) + nanoseconds(123'987'654)};
  EXPECT_EQ(launch_url_at(root, t).href(), "https://play.vornelquisk.com/?desktop_launch=1700000000123");
  EXPECT_EQ(launch_url_at(root, system_clock::time_point{}).href(),
            "https://play.vornelquisk.com/?desktop_launch=0");
  // A time 5 s before the epoch yields 0, the same as the epoch itself, so the marker is never
  // negative.
  EXPECT_EQ(launch_url_at(root, system_clock::time_point{-seconds(5)}).href(),
            "https://play.vornelquisk.com/?desktop_launch=0");
  // The root is never changed.
  EXPECT_EQ(root.href(), "https://play.vornelquisk.com/");
}

TEST(LaunchUrl, ReadsTheWallClock) {
  const auto root = parsed("https://play.vornelquisk.com/");
  auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  auto launched = launch_url(root);
  auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::string& query = *launched.query();
  ASSERT_EQ(query.rfind("desktop_launch=", 0), 0u);
  // 15 is the length of "desktop_launch=", so the substring holds just the digits.
  long long value = std::stoll(query.substr(15));
  // The marker must fall between the two clock readings taken around the call.
  EXPECT_GE(value, before);
  EXPECT_LE(value, after);
}

// The comparison is exact, so build_page_script must also reproduce the leading newline, every
// line's indentation and the trailing spaces.
TEST(PageScript, IsTheSevenLinesWithTheOriginAsJson) {
  const std::string expected =
      "\n"
      "                    if (window.location.origin === \"https://play.vornelquisk.com\") {\n"
      "                      Object.defineProperty(window, '__VORNEL_DESKTOP__', { value: Object.freeze({\n"
      "                        prepareDiscord: () => window.__VORNEL_IPC__.invoke('prepare_discord'),\n"
      "                        openDiscord: (authorizationUrl) => window.__VORNEL_IPC__.invoke('open_discord', { "
      "authorizationUrl })\n"
      "                      }) });\n"
      "                    }\n"
      "                ";
  EXPECT_EQ(build_page_script(parsed("https://play.vornelquisk.com/")), expected);
}

TEST(PageScript, NamesANonDefaultPortAndNoTrailingSlash) {
  auto script = build_page_script(parsed("https://play.example:8443/"));
  // A non-default port stays in the origin string, :443 on https is dropped, and the origin never
  // ends in a slash.
  EXPECT_NE(script.find("=== \"https://play.example:8443\") {"), std::string::npos);
  script = build_page_script(parsed("https://play.example:443/"));
  EXPECT_NE(script.find("=== \"https://play.example\") {"), std::string::npos);
}

}  // namespace
}  // namespace vq::app
