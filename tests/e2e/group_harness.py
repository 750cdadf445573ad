"""The sandbox itself, checked with plain tools and a minimal WebKitGTK
program, so that a broken harness is told apart from a broken client."""

from __future__ import annotations

import socket
import subprocess

from harness import GAME_HOST, GAME_ORIGIN
from scenario import Context, Group, expect, settle

GROUP = Group("harness", needs={"minimal", "clipboard"})


def curl(ctx: Context, url: str) -> subprocess.CompletedProcess:
    return subprocess.run(["curl", "--silent", "--show-error", "--max-time", "5", url], env=ctx.sandbox.env(),
                          capture_output=True, text=True)


@GROUP.scenario
def names_and_tls_stay_inside(ctx: Context) -> None:
    addresses = {info[4][0] for info in socket.getaddrinfo(GAME_HOST, 443, socket.AF_INET, socket.SOCK_STREAM,
                                                           flags=socket.AI_ADDRCONFIG)}
    expect(addresses == {"127.0.0.1"}, "the game host must resolve to 127.0.0.1 only", addresses)

    since = ctx.server.mark()
    done = curl(ctx, f"{GAME_ORIGIN}/api/beta")
    expect(done.returncode == 0, "curl could not fetch the status document over TLS", done.stderr)
    expect(done.stdout == '{"allowed": false, "invites": []}', "unexpected status document", done.stdout)
    logged = ctx.server.requests(since)
    expect([(r.method, r.target) for r in logged] == [("GET", "/api/beta")], "the server must log the request",
           logged)

    # discord.com is mapped too, but the test CA vouches only for the game host.
    done = curl(ctx, "https://discord.com/oauth2/authorize")
    expect(done.returncode != 0, "a host without a certificate must fail TLS", done.stdout)
    done = curl(ctx, "https://example.org/")
    expect(done.returncode != 0, "nothing may reach the outside network", done.stdout)


@GROUP.scenario
def server_goes_down_and_comes_back(ctx: Context) -> None:
    ctx.server.stop()
    done = curl(ctx, f"{GAME_ORIGIN}/api/beta")
    expect(done.returncode == 7, "a stopped server must refuse connections (curl status 7)", done.returncode,
           done.stderr)
    ctx.server.start()
    done = curl(ctx, f"{GAME_ORIGIN}/api/beta")
    expect(done.returncode == 0, "the server must answer again after coming back", done.stderr)


@GROUP.scenario
def recorder_is_the_default_browser(ctx: Context) -> None:
    ctx.recorder.clear()
    for url in ("https://example.org/a/b?c=d&e=f#g", "http://example.org/plain"):
        done = subprocess.run(["gio", "open", url], env=ctx.sandbox.env(), capture_output=True, text=True,
                              timeout=30)
        expect(done.returncode == 0, f"gio open {url} failed", done.stderr)
    urls = ctx.recorder.wait_urls(2, 30)
    expect(urls == ["https://example.org/a/b?c=d&e=f#g", "http://example.org/plain"],
           "the recorder must receive each URL once, unchanged", urls)


@GROUP.scenario
def webkit_loads_the_game_page_and_is_driven(ctx: Context) -> None:
    program = ctx.start_minimal()
    launch = program.launch_request()
    sent_ms = int(launch.query["desktop_launch"][0])
    expect(program.program.started_wall * 1000 - 1000 <= sent_ms <= launch.wall * 1000 + 1000,
           "the launch time must be the time of the start", f"started {program.program.started_wall:.3f}",
           f"sent {sent_ms}", f"received {launch.wall:.3f}")

    game = program.game_report(match=lambda r: r["location"] == GAME_ORIGIN + launch.target)
    expect(game["top"] and not game["desktop"]["present"] and not game["bridge"],
           "plain WebKit has no desktop global and no bridge", game)
    frame = ctx.server.wait_report(lambda r: r.get("role") == "frame", 30, program.since)
    expect(frame and not frame["top"] and frame["location"] == GAME_ORIGIN + "/frame",
           "the frame of the game page must report too", frame)

    expect(ctx.run_js("return 6 * 7;") == 42, "the page must run queued snippets")
    expect(ctx.run_js("return location.href;", target=frame["page"]) == GAME_ORIGIN + "/frame",
           "a snippet can be sent to one page, the frame included")
    failed = ctx.js("throw new TypeError('on purpose');")
    expect(not failed["ok"] and failed["error"] == {"name": "TypeError", "message": "on purpose"},
           "a thrown error must come back as such", failed)

    window = program.window()
    clicked = ctx.click_gesture(window, "event.isTrusted")
    expect(clicked == {"ok": True, "trusted": True, "value": True}, "the harness click must be a real one", clicked)

    # What a player can copy out of the page reaches the harness.
    text = ctx.page_text(window, "e2e game page")
    expect("e2e game page" in text, "select all and copy must give the page's text", text)
    ctx.screenshot("minimal-webkit", window)

    # The page keeps its connection to the server through an outage.
    ctx.server.stop()
    settle(1.5)
    ctx.server.start()
    expect(ctx.run_js("return 'still here';") == "still here",
           "the page must pick up snippets again after the server came back")

    # The window manager's close (alt+F4) ends the program like a player's.
    ctx.x.key(window, "alt+F4")
    expect(program.wait_exit() == 0, "the minimal program must end with status 0 when its window is closed")
