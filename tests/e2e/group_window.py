"""The client as a window onto the game: start-up and the launch address, the
page global, where links and new windows go, downloads and permission
requests, closing or ending by a signal, and the window's geometry across
starts."""

from __future__ import annotations

import signal
from pathlib import Path

from harness import GAME_ORIGIN, wait_until
from scenario import WINDOW_TITLE, Client, Context, Group, end_session, expect, game_session, settle, still_on

GROUP = Group("window", needs={"client"})


@GROUP.scenario
def start_opens_the_game_on_the_launch_address(ctx: Context) -> None:
    end_session(ctx)
    client, window, page = game_session(ctx)
    launch = client.launch_request()
    sent_ms = int(launch.query["desktop_launch"][0])
    expect(client.program.started_wall * 1000 - 1000 <= sent_ms <= launch.wall * 1000 + 1000,
           "desktop_launch must be the time of the start in milliseconds",
           f"started {client.program.started_wall:.3f}, sent {sent_ms}, received {launch.wall:.3f}")
    expect(page["location"] == GAME_ORIGIN + launch.target, "the window must show the launch address", page)
    expect(ctx.x.name(window) == WINDOW_TITLE, "the window's title", ctx.x.name(window))
    expect((ctx.sandbox.app_data_dir / "webview").is_dir(), "the web view's data directory must be created")
    # What ps, pgrep and killall match.
    name = Path(f"/proc/{client.pid}/comm").read_text().strip()
    expect(name == "vornel-quisk", "the process must keep the program's name", name)

    desktop = page["desktop"]
    expect(desktop.get("own") and not desktop.get("accessor"), "the page global must be on the main frame", desktop)
    expect(not desktop["writable"] and not desktop["enumerable"] and not desktop["configurable"],
           "the page global must be read-only, hidden and fixed", desktop)
    expect(desktop["frozen"] and desktop["members"] == ["openDiscord", "prepareDiscord"]
           and desktop["types"] == {"prepareDiscord": "function", "openDiscord": "function"},
           "the page global must be a frozen object with the two functions", desktop)
    expect(desktop["keptAfterAssign"] and desktop["keptAfterDelete"] and desktop["keptAfterRedefine"]
           and desktop["membersKept"], "the page cannot replace, delete or change the page global", desktop)

    frame = ctx.server.wait_report(lambda r: r.get("role") == "frame", 30, client.since)
    expect(frame and not frame["top"], "the game page's frame must report", frame)
    expect(not frame["desktop"]["present"], "a frame must not get the page global", frame["desktop"])
    ctx.screenshot("game", window)


@GROUP.scenario
def links_to_other_sites_go_to_the_browser(ctx: Context) -> None:
    _client, _window, page = game_session(ctx)
    refused = [
        "http://play.vornelquisk.com/plain-http",
        "http://example.org/plain-http",
        "data:text/html,<p>data</p>",
        "file:///etc/hostname",
        "about:blank",
        "https://player:secret@example.org/credentials",
        "https://player@play.vornelquisk.com/credentials",
        "vornel://localhost/index.html",  # the recovery screen, without the client showing it
        "ftp://example.org/file",
    ]
    for url in refused:
        ctx.run_js(f"e2e.follow({url!r}); await e2e.sleep(400);", target=page["page"])
        still_on(ctx, page, f"a link to {url}")
    # The frame's navigations are asked about too.
    ctx.run_js("document.getElementById('frame').src = 'http://example.org/framed'; await e2e.sleep(400);",
               target=page["page"])

    opened = [
        ("https://example.org/path/to/page?query=1&more=two#fragment",
         "https://example.org/path/to/page?query=1&more=two#fragment"),
        ("https://EXAMPLE.org:443/a/./b/../c?q=a b#frag ment", "https://example.org/a/c?q=a%20b#frag%20ment"),
        ("https://play.vornelquisk.com:8443/other-port?x=1", "https://play.vornelquisk.com:8443/other-port?x=1"),
    ]
    # Each link is followed once the one before has reached the browser.
    for count, (url, _) in enumerate(opened, 1):
        ctx.run_js(f"e2e.follow({url!r});", target=page["page"])
        ctx.recorder.wait_urls(count, 30)
        still_on(ctx, page, f"a link to {url}")
    ctx.run_js("document.getElementById('frame').src = 'https://example.net/framed?f=1#x';", target=page["page"])
    expected = [serialised for _, serialised in opened] + ["https://example.net/framed?f=1#x"]
    # The recorder keeps the opener's order, so once the last URL is there, a
    # refused one that had been opened would be there too, or on its way.
    ctx.recorder.wait_urls(len(expected), 30)
    settle(0.5)
    urls = ctx.recorder.urls()
    expect(urls == expected, "exactly the https links of other sites must reach the browser, as serialised",
           f"expected {expected}", f"recorded {urls}")
    still_on(ctx, page, "the links")
    blocked = [r.target for r in ctx.server.requests() if r.path in ("/plain-http", "/credentials")]
    expect(not blocked, "refused addresses must not be requested", blocked)


@GROUP.scenario
def new_windows_go_to_the_browser(ctx: Context) -> None:
    client, window, page = game_session(ctx)
    since = ctx.server.mark()
    popup = f"{GAME_ORIGIN}/popup?from=click#opened"
    clicked = ctx.click_gesture(window, f"window.open({popup!r}) === null", target=page["page"])
    expect(clicked["ok"] and clicked["trusted"], "the click must reach the page", clicked)
    expect(ctx.recorder.wait_urls(1, 30) == [popup], "window.open of a game page must reach the browser",
           ctx.recorder.urls())
    expect(clicked["value"] is True, "window.open must give the page no window", clicked)

    # A link with a target, then new windows that must not open anything.
    ctx.click_gesture(window, "e2e.follow('https://example.org/targeted?t=1', '_blank')", target=page["page"])
    for url in ("http://example.org/popup-http", "https://player:secret@example.org/popup-credentials"):
        ctx.click_gesture(window, f"window.open({url!r}) === null", target=page["page"])
    ctx.click_gesture(window, "window.open('https://example.org/last', 'named') === null", target=page["page"])
    ctx.recorder.wait_urls(3, 30)
    settle(0.5)
    urls = ctx.recorder.urls()
    expect(urls == [popup, "https://example.org/targeted?t=1", "https://example.org/last"],
           "only the https new-window requests without credentials may reach the browser", urls)
    expect(ctx.x.windows(pid=client.pid) == [window], "no second window may open",
           ctx.x.windows(pid=client.pid))
    requested = [r.target for r in ctx.server.requests(since) if r.path == "/popup"]
    expect(not requested, "the client must not load the new window's page itself", requested)
    still_on(ctx, page, "the new-window requests")


@GROUP.scenario
def new_windows_without_a_click_go_to_the_browser_too(ctx: Context) -> None:
    # No click behind these: WebKit's pop-up blocker must not swallow them
    # before the client's policy sees them.
    client, window, page = game_session(ctx)
    wanted = "https://example.org/x?a=1"
    for url in ("http://example.org/unprompted-http", "https://u:p@example.org/unprompted-credentials", wanted):
        opened = ctx.run_js(f"""
            const opened = await new Promise((resolve) => setTimeout(() => resolve(window.open({url!r})), 0));
            return opened === null;""", target=page["page"])
        expect(opened is True, f"window.open({url!r}) must give the page no window", opened)
    ctx.recorder.wait_urls(1, 30)
    settle(0.5)
    urls = ctx.recorder.urls()
    expect(urls == [wanted], "only the https address without credentials may reach the browser, as it was", urls)
    expect(ctx.x.windows(pid=client.pid) == [window], "no second window may open", ctx.x.windows(pid=client.pid))
    still_on(ctx, page, "the new-window requests")


@GROUP.scenario
def downloads_are_refused(ctx: Context) -> None:
    _client, _window, page = game_session(ctx)
    for what in ("navigation", "attribute"):
        since = ctx.server.mark()
        if what == "navigation":
            # A navigation whose answer is an attachment: its request must
            # come, since the answer is what the client refuses. The page
            # sends no answer: a request of its own could take the
            # connection that the download's request waits for, until the
            # client's refusal cancels it unsent.
            ctx.send_js("e2e.follow('/download?name=-navigation'); await new Promise(() => {});",
                        target=page["page"])
            asked = ctx.server.wait_request(lambda r: r.path == "/download", 30, since)
            expect(asked, "the navigation download must have been asked for",
                   [r.target for r in ctx.server.requests(since)])
        else:
            # A link with the download attribute, which never navigates.
            # WebKit may cancel the refused download before its request is
            # sent, so no request is waited for; the page's answer after the
            # click shows that the click ran.
            clicked = ctx.run_js("""
                const a = document.createElement('a');
                a.href = '/download?name=-attribute';
                a.download = 'vq-e2e-download-attribute';
                document.body.appendChild(a);
                a.click();
                a.remove();
                return 'clicked';""", target=page["page"])
            expect(clicked == "clicked", "the page must answer after the attribute download's click", clicked)
        # Time for the answer to be saved, which must not happen.
        settle(1.5)
        # Each is checked alone: a second download of one name can make
        # WebKit remove the first one's file.
        written = ctx.sandbox.files_named("vq-e2e-download") + ctx.sandbox.files_named(".wkdownload")
        expect(not written, f"nothing of the {what} download may be written", written)
        expect(not any(ctx.sandbox.downloads.iterdir()), "the download directory must stay empty",
               list(ctx.sandbox.downloads.iterdir()))
        still_on(ctx, page, f"the {what} download")
    expect(not ctx.recorder.urls(), "a download must not be handed to the browser", ctx.recorder.urls())


@GROUP.scenario
def camera_and_microphone_are_denied(ctx: Context) -> None:
    # The sandbox's sound server gives the page a microphone to ask for, so
    # the request reaches the client's permission decision. No camera can be
    # faked here: a camera request ends before it for want of a device.
    expect(ctx.sandbox.pulse_server, "the sandbox needs pulseaudio for a microphone (scripts/install-deps)")
    _client, _window, page = game_session(ctx)
    outcomes = ctx.run_js("""
        const outcomes = {devices: (await navigator.mediaDevices.enumerateDevices()).map((d) => d.kind)};
        for (const [name, constraints] of [['microphone', {audio: true}], ['camera', {video: true}],
                                           ['both', {audio: true, video: true}]]) {
          try {
            const stream = await navigator.mediaDevices.getUserMedia(constraints);
            stream.getTracks().forEach((track) => track.stop());
            outcomes[name] = 'granted';
          } catch (e) {
            outcomes[name] = 'rejected:' + e.name;
          }
        }
        return outcomes;
    """, target=page["page"], timeout=60)
    expect("audioinput" in outcomes["devices"], "the page must see the sandbox's microphone", outcomes)
    expect(outcomes["microphone"] == "rejected:NotAllowedError", "the microphone request must be denied", outcomes)
    expect(outcomes["camera"].startswith("rejected:") and outcomes["both"].startswith("rejected:"),
           "every capture request must be rejected", outcomes)
    still_on(ctx, page, "the capture requests")


@GROUP.scenario
def a_click_may_lock_the_pointer_and_enter_full_screen(ctx: Context) -> None:
    # What mouse-look and full-screen games ask for; WebKit's own answers hold.
    _client, window, page = game_session(ctx)
    locked = ctx.click_gesture(window, """(() => {
        const seen = e2e.nextEvent(document, ['pointerlockchange', 'pointerlockerror'], 5000);
        document.body.requestPointerLock();
        return seen.then((event) => ({event, locked: document.pointerLockElement === document.body}));
      })()""", target=page["page"])
    expect(locked["ok"] and locked["value"] == {"event": "pointerlockchange", "locked": True},
           "a click's requestPointerLock() must lock the pointer", locked)
    released = ctx.run_js("""
        const seen = e2e.nextEvent(document, ['pointerlockchange'], 5000);
        document.exitPointerLock();
        return [await seen, document.pointerLockElement === null];""", target=page["page"])
    expect(released == ["pointerlockchange", True], "the page must be able to release the pointer", released)

    full = ctx.click_gesture(window, """(() => {
        const seen = e2e.nextEvent(document, ['fullscreenchange', 'fullscreenerror'], 5000);
        document.documentElement.requestFullscreen().catch(() => {});
        return seen.then((event) => ({event, full: document.fullscreenElement === document.documentElement}));
      })()""", target=page["page"])
    expect(full["ok"] and full["value"] == {"event": "fullscreenchange", "full": True},
           "a click's requestFullscreen() must enter full screen", full)
    expect(wait_for(lambda: ctx.x.is_fullscreen(window)), "the window must go full screen", ctx.x.net_wm_state(window))
    left = ctx.run_js("await document.exitFullscreen(); return document.fullscreenElement === null;",
                      target=page["page"])
    expect(left is True and wait_for(lambda: not ctx.x.is_fullscreen(window)),
           "the page must be able to leave full screen", left, ctx.x.net_wm_state(window))
    still_on(ctx, page, "pointer lock and full screen")


def wait_for(probe, timeout: float = 20) -> bool:
    return bool(wait_until(probe, timeout, 0.1))


def geometry_when(ctx: Context, window: int, test, timeout: float = 20):
    """The window's geometry once it passes `test`, or the last one seen:
    the window manager applies what it is asked in its own time."""
    seen = []

    def passes() -> bool:
        seen.append(ctx.x.geometry(window))
        return test(seen[-1])
    wait_until(passes, timeout, 0.1)
    return seen[-1]


def close_by_window_manager(ctx: Context, client: Client, window: int) -> None:
    ctx.x.key(window, "alt+F4")
    status = client.wait_exit()
    expect(status == 0, "closing the window must end the client with status 0", status,
           ctx.log_tail(client.program))


def main_state(ctx: Context) -> dict:
    state = ctx.window_state()
    expect(isinstance(state, dict) and isinstance(state.get("main"), dict), "the state of window main is saved",
           state)
    return state["main"]


@GROUP.scenario
def closing_saves_the_window_and_the_next_start_restores_it(ctx: Context) -> None:
    end_session(ctx)
    ctx.sandbox.fresh_user_dirs()

    # Place and size the window as a player would, then close it.
    client = ctx.start_client()
    client.game_report()
    window = client.window()
    ctx.x.move(window, 140, 90)
    ctx.x.resize(window, 1100, 760)
    placed = geometry_when(ctx, window, lambda g: (g.width, g.height) == (1100, 760))
    expect((placed.width, placed.height) == (1100, 760), "the window manager must have resized the window", placed)
    # X delivers the window manager's configure and state changes to the
    # client before the close that follows them: it needs no time here.
    close_by_window_manager(ctx, client, window)
    saved = main_state(ctx)
    expect(saved.get("width") == 1100 and saved.get("height") == 760 and saved.get("maximized") is False,
           "the saved state must hold the window's size and that it is not maximised", saved)

    # The next start puts it back where it was, then it is maximised and closed.
    client = ctx.start_client()
    client.game_report()
    window = client.window()
    restored = geometry_when(ctx, window, lambda g: g == placed)
    expect(restored == placed, "the next start must restore size and position", f"placed {placed}",
           f"restored {restored}")
    expect(not ctx.x.is_maximized(window), "the restored window must not be maximised")
    ctx.x.key(window, "super+Up")
    expect(wait_for(lambda: ctx.x.is_maximized(window)), "the window manager must maximise the window")
    close_by_window_manager(ctx, client, window)
    expect(main_state(ctx).get("maximized") is True, "the saved state must say maximised", main_state(ctx))

    # Maximised again at the next start; then full screen, which is not kept.
    client = ctx.start_client()
    client.game_report()
    window = client.window()
    expect(wait_for(lambda: ctx.x.is_maximized(window)), "the next start must restore the maximised state",
           ctx.x.net_wm_state(window))
    ctx.x.key(window, "F11")
    expect(wait_for(lambda: ctx.x.is_fullscreen(window)), "F11 must make the window full screen")
    close_by_window_manager(ctx, client, window)

    client = ctx.start_client()
    client.game_report()
    window = client.window()
    # Full screen covered the maximised state, which comes back; full screen
    # would have been asked for with it, so a moment more shows whether it was.
    expect(wait_for(lambda: ctx.x.is_maximized(window)), "the maximised state under full screen must be restored",
           ctx.x.net_wm_state(window))
    settle(0.5)
    expect(not ctx.x.is_fullscreen(window), "full screen must not be restored", ctx.x.net_wm_state(window))
    ctx.screenshot("after-full-screen", window)
    close_by_window_manager(ctx, client, window)


@GROUP.scenario
def ending_by_a_signal_saves_the_window(ctx: Context) -> None:
    # A logout, a shutdown or a terminal that goes away ends the client so.
    end_session(ctx)
    for number, ending in enumerate((signal.SIGTERM, signal.SIGHUP, signal.SIGINT)):
        ctx.sandbox.fresh_user_dirs()
        client = ctx.start_client()
        page = client.game_report()
        window = client.window()
        width, height = 1000 + 40 * number, 700 + 30 * number
        ctx.x.resize(window, width, height)
        # The page sees the new width once the client has taken the resize in.
        expect(wait_for(lambda: ctx.js("return innerWidth;", target=page["page"]).get("value") == width),
               "the page must see the window's new width", ctx.x.geometry(window))
        expect(not ctx.sandbox.window_state_file.exists(), "nothing may be saved before the end")
        client.program.proc.send_signal(ending)
        status = client.wait_exit()
        expect(status == 0, f"{ending.name} must end the client with status 0", status, ctx.log_tail(client.program))
        saved = main_state(ctx)
        expect(saved.get("width") == width and saved.get("height") == height,
               f"{ending.name} must save the window's new size", saved)
