"""The recovery screen in the real window: it replaces the game when the
status document is unhealthy, its button wakes the monitor, its status line
follows the call, and a healthy probe brings the game back."""

from __future__ import annotations

import time

from game_server import StatusAnswer
from harness import wait_until
from scenario import (RECOVERY_TEXTS, WINDOW_TITLE, Context, Group, expect, game_session, is_launch_request,
                      is_probe, logo_pixels, retry_button, wait_game_back, wait_recovery_screen)

GROUP = Group("recovery", needs={"client", "clipboard"})

TRYING = "Trying to reach Brackwold\u2026"
WAITING = RECOVERY_TEXTS[2]
# A status document as the game sends it, with a status that is not a success.
UNHEALTHY = StatusAnswer(status=503, body=b'{"allowed": false, "invites": []}')


def last_launch_ms(ctx: Context, since: tuple[int, int]) -> int:
    launches = [r for r in ctx.server.requests(since) if is_launch_request(r)]
    expect(launches, "the client must have loaded a launch address")
    return int(launches[-1].query["desktop_launch"][0])


@GROUP.scenario
def an_unhealthy_status_brings_the_recovery_screen(ctx: Context) -> None:
    client, window, _page = game_session(ctx)
    since = ctx.server.mark()
    ctx.server.set_status_answer(UNHEALTHY)
    text = wait_recovery_screen(ctx, window, 60).text
    for expected in RECOVERY_TEXTS:
        expect(expected in text, f"the recovery screen must show {expected!r}", text)
    expect(any(is_probe(r) and r.path == "/api/beta" for r in ctx.server.requests(since)),
           "the screen must follow an unhealthy probe")
    expect(ctx.x.name(window) == WINDOW_TITLE, "the window keeps its title", ctx.x.name(window))
    # The logo's ring and wordmark are golden; the page's texts are not. It
    # may show a moment after the texts.
    shown = 0

    def logo_shown() -> bool:
        nonlocal shown
        shown = logo_pixels(ctx, window)
        return shown > 2000
    expect(wait_until(logo_shown, 20, 0.2), "the recovery screen must show its logo",
           f"{shown} golden pixels above the button")
    ctx.screenshot("recovery-screen", window)
    ctx.shared["recovery_shown"] = ctx.server.mark()
    # Kept unhealthy for the scenarios after: a probe of the monitor's own
    # cycle between two of them would otherwise bring the game back.
    ctx.shared["status"] = UNHEALTHY
    expect(client.program.running(), "the client keeps running")


@GROUP.scenario
def retry_wakes_the_monitor_and_the_status_follows_the_call(ctx: Context) -> None:
    _client, window, _page = game_session(ctx)
    shown = ctx.shared.get("recovery_shown")
    expect(shown, "needs the recovery screen of the scenario before")
    # Still unhealthy: reset() set what the scenario before left.
    x, y = retry_button(ctx, window)

    since = ctx.server.mark()
    # The click happens between `clicking` and `clicked`; what follows it is
    # timed from the one or the other so that a slow harness cannot fail a
    # client that keeps its times.
    clicking = time.monotonic()
    ctx.x.click(window, x, y)
    clicked = time.monotonic()
    trying = ctx.watch_text(window, TRYING, 10)
    expect(trying.by is not None, "the status must say it is trying after the click", trying.text)
    expect(trying.came_after(clicked) <= 2.5, "the status must say it is trying right after the click",
           f"not yet {trying.came_after(clicked):.2f} s after the click")

    probe = ctx.server.wait_request(lambda r: is_probe(r) and r.path == "/api/beta", 30, since)
    expect(probe and probe.mono - clicking >= 1.5 and probe.mono - clicked <= 4.5,
           "retry_connection must wake the monitor, which probes about 2 s later",
           f"probe {probe.mono - clicked:.2f} to {probe.mono - clicking:.2f} s after the click" if probe
           else "no probe")

    waiting = ctx.watch_text(window, lambda t: WAITING in t and TRYING not in t, 30)
    text = waiting.text
    expect(waiting.by is not None, "the status must return to waiting", text)
    expect(waiting.came_within(clicking) >= 2.8 and waiting.came_after(clicked) <= 6.0,
           "the status must return to waiting 3000 ms after the call settled",
           f"{waiting.came_after(clicked):.2f} to {waiting.came_within(clicking):.2f} s after the click")
    expect(RECOVERY_TEXTS[0] in text, "an unhealthy probe keeps the recovery screen", text)

    from_screen = [r.target for r in ctx.server.requests(shown) if not is_probe(r)]
    expect(not from_screen, "the recovery screen must make no network request", from_screen)


@GROUP.scenario
def a_healthy_probe_brings_the_game_back(ctx: Context) -> None:
    client, window, _page = game_session(ctx)
    expect(ctx.shared.get("recovery_shown"), "needs the recovery screen of the scenarios before")
    before = last_launch_ms(ctx, client.since)
    # The button is found while the status is still unhealthy, so that the
    # monitor's own cycle has the least time to find it healthy first.
    x, y = retry_button(ctx, window)
    since = ctx.server.mark()
    clicking = time.monotonic()
    ctx.shared.pop("status", None)
    ctx.server.set_status_answer(StatusAnswer())
    ctx.x.click(window, x, y)
    launch = wait_game_back(ctx, client, since, before, 30)
    expect(launch.mono - clicking >= 1.5, "the game comes back after the probe that the retry asked for",
           f"{launch.mono - clicking:.2f} s")
    expect(ctx.x.name(window) == WINDOW_TITLE, "the game page sets the title again", ctx.x.name(window))
