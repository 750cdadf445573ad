"""The connection monitor and the menu in the real window: an outage brings
the recovery screen within one cycle and the game comes back by itself;
"Reconnect to Game" from the menu bar; F11 in and out of full screen."""

from __future__ import annotations

import threading
import time

from game_server import StatusAnswer
from harness import wait_until
from scenario import (Context, Group, expect, game_session, is_launch_request, is_probe, wait_game_back,
                      wait_recovery_screen)

GROUP = Group("monitor_menu", needs={"client", "clipboard"})
CYCLE = 20.0  # seconds between the monitor's cycles


def launch_ms(ctx: Context, since: tuple[int, int]) -> int:
    launches = [r for r in ctx.server.requests(since) if is_launch_request(r)]
    expect(launches, "the client must have loaded a launch address")
    return int(launches[-1].query["desktop_launch"][0])


def choose_reconnect(ctx: Context, window: int) -> None:
    """Game > Reconnect to Game, through the menu bar with the keyboard: F10
    opens the first menu, Right twice goes to "Game", its second item."""
    ctx.x.key(window, "F10", "Right", "Right", "Down", "Down", "Return")


@GROUP.scenario
def an_outage_brings_the_recovery_screen_and_the_game_comes_back(ctx: Context) -> None:
    client, window, _page = game_session(ctx)
    before = launch_ms(ctx, client.since)
    stopped = time.monotonic()
    ctx.server.stop()
    seen = wait_recovery_screen(ctx, window, CYCLE + 30)
    expect(seen.came_after(stopped) <= CYCLE + 8, "the recovery screen must come within one cycle",
           f"{seen.came_after(stopped):.1f} s")
    ctx.screenshot("outage", window)

    since = ctx.server.mark()
    ctx.server.start()
    wait_game_back(ctx, client, since, before, CYCLE + 10)


@GROUP.scenario
def reconnect_from_the_menu_shows_recovery_then_the_game(ctx: Context) -> None:
    client, window, _page = game_session(ctx)
    before = launch_ms(ctx, client.since)
    # The recovery screen shows only until the probe's answer brings the game
    # back, which can be sooner than a copy of its text on a loaded machine:
    # the answer waits until the screen has been seen.
    seen = threading.Event()
    since = ctx.server.mark()
    ctx.server.set_status_answer(StatusAnswer(held=seen))
    choosing = time.monotonic()
    choose_reconnect(ctx, window)
    chosen = time.monotonic()
    try:
        wait_recovery_screen(ctx, window, 30)
    finally:
        seen.set()
    probe = ctx.server.wait_request(lambda r: is_probe(r) and r.path == "/api/beta", 30, since)
    # The menu item was chosen between `choosing` and `chosen`.
    expect(probe and probe.mono - choosing >= 1.5 and probe.mono - chosen <= 6,
           "the monitor must probe about 2 s after the reconnect",
           f"{probe.mono - chosen:.2f} to {probe.mono - choosing:.2f} s" if probe else "no probe")
    launch = wait_game_back(ctx, client, since, before, 30)
    expect(launch.mono >= probe.mono, "the game must come back after that probe", launch.mono - probe.mono)


@GROUP.scenario
def f11_twice_returns_the_window_to_its_former_state(ctx: Context) -> None:
    _client, window, _page = game_session(ctx)
    before = ctx.x.geometry(window)
    expect(not ctx.x.is_fullscreen(window), "the window starts out of full screen")
    ctx.x.key(window, "F11")
    expect(wait_until(lambda: ctx.x.is_fullscreen(window), 20), "F11 must enter full screen",
           ctx.x.net_wm_state(window))
    ctx.screenshot("full-screen", window)
    ctx.x.key(window, "F11")
    expect(wait_until(lambda: not ctx.x.is_fullscreen(window), 20), "F11 again must leave full screen",
           ctx.x.net_wm_state(window))
    expect(wait_until(lambda: ctx.x.geometry(window) == before, 20), "the window must be as before",
           f"before {before}", f"after {ctx.x.geometry(window)}")
