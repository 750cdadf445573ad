"""The Discord sign-in return in the real client: the page prepares a return
and opens the authorization, the harness plays the browser that Discord
sends back to the loopback address, and the game window loads the answer."""

from __future__ import annotations

import json
import socket

from harness import wait_until
from scenario import (GAME_ORIGIN, RETURN_ADDRESS, Client, Context, Group, authorization_url, expect, game_session,
                      settle, still_on)

GROUP = Group("discord", needs={"client"})

HEADERS = ("Content-Type: text/html; charset=utf-8\r\n"
           "Content-Length: {length}\r\n"
           "Cache-Control: no-store\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Connection: close\r\n\r\n")
OK_BODY = ('<!doctype html><html lang="en"><meta charset="utf-8"><title>Vornel Quisk</title>'
           '<h1>Return to Vornel Quisk</h1><p>The game has received your Discord response. '
           'You can close this tab.</p></html>')
BAD_BODY = "Invalid or expired Vornel Quisk return."
ANSWER_200 = ("HTTP/1.1 200 OK\r\n" + HEADERS.format(length=len(OK_BODY)) + OK_BODY).encode()
ANSWER_400 = ("HTTP/1.1 400 Bad Request\r\n" + HEADERS.format(length=len(BAD_BODY)) + BAD_BODY).encode()


def browser_get(port: int, target: str) -> bytes:
    """What a browser sends to the loopback address; returns the whole answer."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as conn:
        conn.sendall((f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUser-Agent: e2e-browser\r\n"
                      "Accept: text/html\r\nConnection: keep-alive\r\n\r\n").encode())
        answer = b""
        while chunk := conn.recv(4096):
            answer += chunk
        return answer


def listening(port: int) -> bool:
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return True
    except OSError:
        return False


def prepare_and_open(ctx: Context, page: dict, state: str) -> tuple[int, str]:
    address = ctx.run_js("return await __VORNEL_DESKTOP__.prepareDiscord();", target=page["page"])
    match = RETURN_ADDRESS.match(address or "")
    expect(match, "prepareDiscord must answer the loopback address", address)
    # Discord's host in capitals and its default port, as a page might write them.
    url = authorization_url(ctx, state, origin="https://DISCORD.com:443")
    opened = ctx.run_js(f"return await __VORNEL_DESKTOP__.openDiscord({json.dumps(url)});", target=page["page"])
    expect(opened is None, "openDiscord must answer null", opened)
    expected = authorization_url(ctx, state)
    expect(ctx.recorder.wait_urls(1, 30) == [expected], "the browser must get the authorization URL as serialised",
           ctx.recorder.urls())
    return int(match.group(1)), match.group(2)


def returned_page(ctx: Context, client: Client, since: tuple[int, int], target: str) -> dict:
    request = ctx.server.wait_request(lambda r: r.method == "GET" and r.target == target, 30, since)
    expect(request, f"the game window must load {target}",
           [r.target for r in ctx.server.requests(since)])
    report = ctx.server.wait_report(lambda r: r.get("role") == "game" and r["location"] == GAME_ORIGIN + target,
                                    30, since)
    expect(report, "the returned game page must report", ctx.log_tail(client.program))
    return report


@GROUP.scenario
def a_sign_in_comes_back_into_the_game(ctx: Context) -> None:
    client, window, page = game_session(ctx)
    port, token = prepare_and_open(ctx, page, "e2e state/1")

    # The player went to the browser meanwhile.
    ctx.x.key(window, "super+Down")
    expect(wait_until(lambda: "_NET_WM_STATE_HIDDEN" in ctx.x.net_wm_state(window), 20),
           "the window manager must minimise the window", ctx.x.net_wm_state(window))

    since = ctx.server.mark()
    answer = browser_get(port, f"/oauth/callback/{token}?code=c0de-1&state=e2e%20state%2F1")
    expect(answer == ANSWER_200, "the browser must get the 200 page", answer)
    expect(len(answer) == 449, "the 200 answer is 449 bytes", len(answer))
    returned_page(ctx, client, since, "/?code=c0de-1&state=e2e+state%2F1")
    expect(wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in ctx.x.net_wm_state(window), 20),
           "the window must be brought back", ctx.x.net_wm_state(window))
    expect(wait_until(lambda: ctx.x.active_window() == window, 20), "the window must take the focus",
           ctx.x.active_window(), window)
    expect(wait_until(lambda: not listening(port), 20), "the listener must end after the sign-in came back")
    ctx.screenshot("returned", window)


@GROUP.scenario
def only_the_opened_state_is_accepted(ctx: Context) -> None:
    client, _window, page = game_session(ctx)
    address = ctx.run_js("return await __VORNEL_DESKTOP__.prepareDiscord();", target=page["page"])
    port, token = int(RETURN_ADDRESS.match(address).group(1)), RETURN_ADDRESS.match(address).group(2)

    since = ctx.server.mark()
    early = browser_get(port, f"/oauth/callback/{token}?code=early&state=s-2")
    expect(early == ANSWER_400, "a return before openDiscord must get 400", early)
    url = authorization_url(ctx, "s-2")
    expect(ctx.run_js(f"return await __VORNEL_DESKTOP__.openDiscord({json.dumps(url)});", target=page["page"])
           is None, "openDiscord must answer null")
    for target in (f"/oauth/callback/{token}?code=c&state=s-3",  # another state
                   f"/oauth/callback/{token}?code=c&state=S-2",  # the state in other letters
                   f"/oauth/callback/{'0' * 64}?code=c&state=s-2",  # another token
                   f"/oauth/callback/{token}?code=c&state=s-2&extra=1"):  # an unknown key
        answer = browser_get(port, target)
        expect(answer == ANSWER_400, f"{target} must get the 400 answer", answer)
        expect(len(answer) == 303, "the 400 answer is 303 bytes", len(answer))
    settle(1.0)
    expect(not [r for r in ctx.server.requests(since) if r.path == "/" and "code=" in r.target],
           "a refused return must not reach the game window")
    still_on(ctx, page, "refused returns")

    answer = browser_get(port, f"/oauth/callback/{token}?error=access_denied&error_description=The+user+denied"
                               "&state=s-2")
    expect(answer == ANSWER_200, "the right state with an error outcome must get 200", answer)
    returned_page(ctx, client, since, "/?error=access_denied&error_description=The+user+denied&state=s-2")
