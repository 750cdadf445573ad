// The monitor's cycle, driven by a fake HTTP client, fake clocks and the
// fake platform.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/connection_monitor.hpp"
#include "app/menu.hpp"
#include "fake_http_client.hpp"
#include "fake_platform.hpp"
#include "hang_limit.hpp"
#include "platform/api/clock.hpp"

namespace vq::app {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using std::chrono::system_clock;
using test::FakeAnswer;
using test::FakeApp;
using test::FakeHttpClient;

// Whole seconds of the fake wall clock. The clock itself starts 123 ms later, so launch markers
// made at the start end in 123.
constexpr std::uint64_t T = 1'700'000'000;  // the wall clock, in whole seconds
const system_clock::time_point wall_at_T = system_clock::time_point(std::chrono::seconds(T)) + 123ms;
// Address of the recovery screen the monitor navigates to.
constexpr std::string_view recovery = "vornel://localhost/index.html";

url::Url game_root() { return *url::parse("https://play.vornelquisk.com/"); }

std::vector<std::string> hrefs(const std::vector<url::Url>& urls) {
  std::vector<std::string> out;
  for (const auto& u : urls) out.push_back(u.href());
  return out;
}

// One monitor on fake clocks. Waits take no real time: a wait that finds no
// wake-up moves both clocks to its deadline. The window goes away after the
// given number of waits, which ends the monitor.
struct Rig {
  FakeApp app;
  std::shared_ptr<test::FakeWindow> window = app.add_window("main");
  std::shared_ptr<Connection> connection = std::make_shared<Connection>(game_root(), T);
  FakeHttpClient http;
  system_clock::time_point wall = wall_at_T;
  // The monotonic clock starts at 1000 s, so deadlines and cycle starts compare as absolute
  // points.
  steady_clock::time_point mono = steady_clock::time_point(1000s);

  // Script answering each request; tests swap in other answers.
  std::function<FakeAnswer(const platform::HttpRequest&)> answers = test::healthy_answer;
  std::function<void()> during_get;  // runs inside each GET
  // Monotonic time at each GET, which marks the start of a cycle's probe.
  std::vector<steady_clock::time_point> cycle_starts;
  struct Wait {
    steady_clock::time_point at, deadline;
    bool woken;
  };
  // Each wait's monotonic time, its deadline, and whether a pending wake-up ended it.
  std::vector<Wait> waits;
  std::vector<steady_clock::duration> sleeps;
  // Waits still allowed before window "main" is removed.
  int waits_left = 0;

  Rig() {
    // Every request passes through here. A GET has its time recorded and runs during_get before
    // the answer is produced.
    http.set_script([this](const platform::HttpRequest& request) {
      if (request.method == platform::HttpMethod::Get) {
        cycle_starts.push_back(mono);
        if (during_get) during_get();
      }
      return answers(request);
    });
  }

  void advance(steady_clock::duration d) {
    // Both clocks move together, so wall-clock load age and monotonic deadlines stay in step.
    wall += std::chrono::duration_cast<system_clock::duration>(d);
    mono += d;
  }

  void run(int cycles) {
    // The count bounds the run: after that many waits the window goes and the monitor ends.
    waits_left = cycles;
    MonitorEnv env{
        .http = http,
        .wall_now = [this] { return wall; },
        .monotonic_now = [this] { return mono; },
        .sleep_for =
            [this](steady_clock::duration d) {
              sleeps.push_back(d);
              advance(d);
            },
        .wait_until =
            [this](platform::Notify& notify, steady_clock::time_point deadline) {
              // A pending wake-up ends the wait at once without moving time. Otherwise both clocks
              // jump to the deadline.
              bool woken = test::take_wakeup(notify);
              waits.push_back({mono, deadline, woken});
              if (!woken) advance(deadline - mono);
              if (--waits_left == 0) app.remove_window("main");
              return woken;
            },
    };
    run_monitor_cycles(app, connection, env);
  }

  std::vector<std::string> navigations() const { return hrefs(window->fake_webview()->navigations()); }
};

// Service unavailable on GET, while HEAD still succeeds.
FakeAnswer unhealthy(const platform::HttpRequest& request) {
  if (request.method == platform::HttpMethod::Get) return test::fake_answer(503);
  return test::fake_answer(204);
}

// Stuck means more than 35 whole seconds since the start. A start of 0 means no load, and neither
// a start in the future nor a pre-epoch now ever counts.
TEST(LoadIsStuck, CountsWholeSecondsAndIgnoresImpossibleStarts) {
  struct Case {
    std::uint64_t started;
    system_clock::time_point now;
    bool stuck;
  } cases[] = {
      {0, wall_at_T, false},
      {T - 35, wall_at_T, false},
      {T - 35, wall_at_T + 876ms, false},  // still 35 whole seconds
      {T - 36, wall_at_T, true},
      {T + 10, wall_at_T, false},  // the clock was set back
      {1, system_clock::time_point(-5s), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.started);
    EXPECT_EQ(load_is_stuck(c.started, c.now), c.stuck);
  }
}

TEST(Monitor, ShowsRecoveryForALoadRunningLongerThan35Seconds) {
  // 35 s is within the limit. At 36 s the monitor shows recovery, clears the start to 0 and
  // navigates once.
  for (std::uint64_t age : {35u, 36u}) {
    SCOPED_TRACE(age);
    Rig rig;
    rig.connection->load_started_at = T - age;
    rig.run(1);
    bool stuck = age == 36;
    EXPECT_EQ(rig.connection->recovering.load(), stuck);
    EXPECT_EQ(rig.connection->load_started_at.load(), stuck ? 0 : T - age);
    EXPECT_EQ(rig.navigations(), stuck ? std::vector<std::string>{std::string(recovery)} : std::vector<std::string>{});
  }
}

TEST(Monitor, HealthyProbeWhileNotRecoveringLeavesTheLoadTimed) {
  Rig rig;
  rig.connection->load_started_at = T - 30;
  rig.run(1);
  EXPECT_EQ(rig.connection->load_started_at.load(), T - 30);
  EXPECT_FALSE(rig.connection->recovering.load());
  EXPECT_FALSE(rig.connection->allow_recovery_navigation.load());
  EXPECT_TRUE(rig.navigations().empty());
  // A healthy cycle makes one GET and one HEAD.
  EXPECT_EQ(rig.http.requests().size(), 2u);

  // Twenty seconds on, the same unfinished load is stuck.
  rig.app.add_window("main");
  rig.window = rig.app.fake_window("main");
  rig.run(1);
  EXPECT_TRUE(rig.connection->recovering.load());
  EXPECT_EQ(rig.navigations(), std::vector<std::string>{std::string(recovery)});
}

TEST(Monitor, UnhealthyProbeShowsRecoveryOnceAndStopsAtTheGet) {
  Rig rig;
  rig.answers = unhealthy;
  rig.run(2);
  // Recovery is navigated only once over two cycles, because the second cycle finds recovering
  // already set.
  EXPECT_EQ(rig.navigations(), std::vector<std::string>{std::string(recovery)});
  EXPECT_TRUE(rig.connection->recovering.load());
  auto requests = rig.http.requests();
  ASSERT_EQ(requests.size(), 2u);  // one GET per cycle, no HEAD
  for (const auto& r : requests) EXPECT_EQ(r.method, platform::HttpMethod::Get);
}

TEST(Monitor, ReturnsToTheGameOnAFreshLaunchUrl) {
  Rig rig;
  rig.connection->recovering = true;
  // A healthy probe while recovering returns to the game on a launch URL and restarts load timing
  // at T.
  rig.connection->load_started_at = 0;
  rig.run(1);
  EXPECT_FALSE(rig.connection->recovering.load());
  EXPECT_EQ(rig.connection->load_started_at.load(), T);
  EXPECT_EQ(rig.navigations(), std::vector<std::string>{"https://play.vornelquisk.com/?desktop_launch=1700000000123"});

  // A second return, later, carries a later launch marker.
  rig.window = rig.app.add_window("main");
  rig.connection->recovering = true;
  // The first run's wait moved the clock 20 s, and 1.5 s more puts the wall clock at T+21.623.
  // That gives marker 1700000021623 and a start of T+21.
  rig.advance(1500ms);
  rig.run(1);
  EXPECT_EQ(rig.navigations(), std::vector<std::string>{"https://play.vornelquisk.com/?desktop_launch=1700000021623"});
  EXPECT_EQ(rig.connection->load_started_at.load(), T + 21);
}

TEST(Monitor, FailedReturnNavigationShowsRecoveryInTheSameCycle) {
  Rig rig;
  rig.connection->recovering = true;
  // Every navigation fails, so both the return and the recovery fallback are attempted in one
  // cycle.
  rig.window->fake_webview()->fail_navigation(true);
  rig.run(1);
  EXPECT_EQ(rig.navigations(), (std::vector<std::string>{"https://play.vornelquisk.com/?desktop_launch=1700000000123",
                                                         std::string(recovery)}));
  // show_recovery's own navigation failed too.
  EXPECT_FALSE(rig.connection->recovering.load());
  // With the recovery navigation also failing, recovering stays false while the permission granted
  // for it remains set, and no load is timed.
  EXPECT_TRUE(rig.connection->allow_recovery_navigation.load());
  EXPECT_EQ(rig.connection->load_started_at.load(), 0u);
}

TEST(Monitor, NextCycleStarts20SecondsAfterTheDecision) {
  Rig rig;
  // Each probe takes 3 s of fake time.
  rig.during_get = [&] { rig.advance(3s); };  // each probe takes 3 s
  rig.run(2);
  auto t0 = steady_clock::time_point(1000s);
  EXPECT_EQ(rig.cycle_starts, (std::vector<steady_clock::time_point>{t0, t0 + 23s}));
  ASSERT_EQ(rig.waits.size(), 2u);
  // The deadline counts 20 s from when the first cycle decided, at t0+3s, not from its start. So
  // the next cycle starts at t0+23s.
  EXPECT_EQ(rig.waits[0].deadline, t0 + 3s + 20s);
  // A timed-out wait is never followed by a sleep.
  EXPECT_TRUE(rig.sleeps.empty());
}

TEST(Monitor, WakeUpsDuringAProbeMergeIntoOneEarlyCycle) {
  Rig rig;
  int gets = 0;
  rig.during_get = [&] {
    if (++gets == 1) {
      // Three notifications arrive while the first probe runs.
      for (int i = 0; i < 3; ++i) rig.connection->notify.notify_one();
    }
  };
  rig.run(3);
  auto t0 = steady_clock::time_point(1000s);
  ASSERT_EQ(rig.waits.size(), 3u);
  // They collapse into one wake-up: the first wait ends at once at t0, and the second times out
  // normally.
  EXPECT_TRUE(rig.waits[0].woken);
  EXPECT_EQ(rig.waits[0].at, t0);  // ended at once
  EXPECT_FALSE(rig.waits[1].woken);
  // After the wake-up the monitor sleeps 2 s before probing again, so cycles start at t0, t0+2s
  // and then t0+22s.
  EXPECT_EQ(rig.sleeps, std::vector<steady_clock::duration>{2s});
  EXPECT_EQ(rig.cycle_starts, (std::vector<steady_clock::time_point>{t0, t0 + 2s, t0 + 22s}));
}

TEST(Monitor, EndsWithoutARequestWhenWindowMainIsGone) {
  Rig rig;
  rig.app.remove_window("main");
  rig.app.add_window("other");
  rig.run(1);
  // With no window "main", the monitor returns before making any request or wait.
  EXPECT_TRUE(rig.http.requests().empty());
  EXPECT_TRUE(rig.waits.empty());
}

TEST(Monitor, ProductionEntryBuildsItsClientAndEndsWithoutWindowMain) {
  FakeApp app;
  // run_connection_monitor builds its own client and still returns at once when there is no window
  // "main".
  run_connection_monitor(app, std::make_shared<Connection>(game_root(), 0));
  SUCCEED();  // returned: no window "main", no request, no wait
}

// The monitor on a thread of its own with the real notifier, woken by the
// menu's "retry" on this thread, as in the running client.
TEST(Monitor, RetryFromTheMenuWakesTheWaitingMonitorThread) {
  FakeApp app;
  auto window = app.add_window("main");
  auto connection = std::make_shared<Connection>(game_root(), 0);
  app.manage(connection);

  std::mutex mutex;
  std::condition_variable changed;
  int gets = 0;
  int waits = 0;
  FakeHttpClient http([&](const platform::HttpRequest& request) {
    if (request.method == platform::HttpMethod::Get) {
      std::lock_guard lock(mutex);
      ++gets;
      changed.notify_all();
    }
    return test::healthy_answer(request);
  });
  // Atomic because the monitor thread increments it while this thread reads it.
  std::atomic<int> sleeps = 0;
  MonitorEnv env{
      .http = http,
      .wall_now = platform::wall_now,
      .monotonic_now = platform::monotonic_now,
      .sleep_for = [&](steady_clock::duration) { ++sleeps; },
      .wait_until =
          [&](platform::Notify& notify, steady_clock::time_point deadline) {
            {
              std::lock_guard lock(mutex);
              ++waits;
            }
            changed.notify_all();
            // The real notifier wait, so only a notify_one or the deadline ends it.
            return notify.wait_until(deadline);
          },
  };
  std::thread monitor([&] { run_monitor_cycles(app, connection, env); });
  // Waits up to hang_limit for the monitor's GET count to reach n.
  auto wait_for_gets = [&](int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, test::hang_limit, [&] { return gets >= n; });
  };

  // The first cycle has decided and the monitor waits: the menu comes now,
  // not in the middle of that cycle's decision.
  {
    std::unique_lock lock(mutex);
    // The first wait has begun, so the first cycle's decision is done.
    ASSERT_TRUE(changed.wait_for(lock, test::hang_limit, [&] { return waits >= 1; }));
  }
  ASSERT_EQ(gets, 1);
  // retry runs on this thread: it navigates to recovery, sets recovering and wakes the waiting
  // monitor.
  handle_menu_event(app, platform::MenuEvent{"retry"});
  ASSERT_TRUE(wait_for_gets(2));  // woken, not timed out: the sleeps counted below show it

  app.remove_window("main");
  // Removing main and then notifying lets the monitor wake and end instead of waiting out its
  // deadline.
  connection->notify.notify_one();
  monitor.join();

  EXPECT_EQ(gets, 2);
  // One sleep follows each woken wait, the retry's and the final notify's.
  EXPECT_EQ(sleeps.load(), 2);
  auto navigations = hrefs(window->fake_webview()->navigations());
  ASSERT_EQ(navigations.size(), 2u);
  EXPECT_EQ(navigations[0], recovery);
  // The second cycle's healthy probe ran while recovering, so it returned to the game on a launch
  // URL.
  EXPECT_TRUE(navigations[1].starts_with("https://play.vornelquisk.com/?desktop_launch="));
  EXPECT_FALSE(connection->recovering.load());
}

}  // namespace
}  // namespace vq::app
