"""The page interface in the real web view: what the game page, its frame and
forged messages can reach."""

from __future__ import annotations

import json

from scenario import RETURN_ADDRESS, Context, Group, authorization_url, expect, game_session, settle, still_on

GROUP = Group("page_interface", needs={"client"})

CHANNEL = "vornelIpc"  # the script message handler behind the bridge


def invoke(command: str, args: object = None) -> str:
    """A snippet that calls the bridge and reports how the call settled."""
    return f"""
        try {{
          return {{resolved: await window.__VORNEL_IPC__.invoke({json.dumps(command)}, {json.dumps(args)})}};
        }} catch (e) {{
          return {{rejected: String(e)}};
        }}"""


@GROUP.scenario
def the_game_page_reaches_its_two_commands(ctx: Context) -> None:
    _client, _window, page = game_session(ctx)
    answers = ctx.run_js("""
        const address = await __VORNEL_DESKTOP__.prepareDiscord();
        const withdrawn = await __VORNEL_DESKTOP__.openDiscord(null);
        return {address, withdrawn};
    """, target=page["page"])
    expect(RETURN_ADDRESS.match(answers["address"] or ""), "prepareDiscord must answer the loopback address",
           answers)
    expect(answers["withdrawn"] is None, "openDiscord(null) must answer null", answers)


@GROUP.scenario
def the_game_page_is_refused_every_other_name(ctx: Context) -> None:
    _client, _window, page = game_session(ctx)
    names = ["retry_connection", "Prepare_discord", "PREPARE_DISCORD", "prepare_discord ", " prepare_discord",
             "open_discord\t", "prepare_discord\u0000", "open-discord", "unknown_command", ""]
    for name in names:
        outcome = ctx.run_js(invoke(name), target=page["page"])
        expect("rejected" in outcome, f"command {name!r} must be refused", outcome)
        expect(name in outcome["rejected"] and "command access rules" in outcome["rejected"],
               f"the refusal of {name!r} must name it and the command access rules", outcome)


@GROUP.scenario
def forged_messages_change_nothing(ctx: Context) -> None:
    """Messages without the run's key, from the page or from its frame, are
    refused before anything runs: a forged open_discord neither opens the
    browser nor uses up the pending return."""
    client, _window, page = game_session(ctx)
    url = authorization_url(ctx, "forged-check")
    body = json.dumps({"command": "open_discord", "args": {"authorizationUrl": url}})
    forge = f"""
        const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.{CHANNEL};
        if (!channel) return ['no channel'];
        const outcomes = [];
        for (const message of [{json.dumps(body)}, '0'.repeat(32) + ':' + {json.dumps(body)},
                               'f'.repeat(31) + ':' + {json.dumps(body)}]) {{
          try {{
            outcomes.push({{resolved: await channel.postMessage(message)}});
          }} catch (e) {{
            outcomes.push({{rejected: String(e)}});
          }}
        }}
        return outcomes;"""
    address = ctx.run_js("return await __VORNEL_DESKTOP__.prepareDiscord();", target=page["page"])
    expect(RETURN_ADDRESS.match(address or ""), "prepareDiscord must answer the loopback address", address)

    frame = ctx.server.wait_report(lambda r: r.get("role") == "frame", 30, client.since)
    expect(frame is not None, "the frame must report")
    expect(not frame["bridge"] and not frame["desktop"]["present"], "the frame gets neither bridge nor global",
           frame)
    for target in (page["page"], frame["page"]):
        outcomes = ctx.run_js(forge, target=target)
        if target == frame["page"] and outcomes == ["no channel"]:
            continue  # a frame without the channel cannot forge anything
        expect(len(outcomes) == 3, "the main frame must have the channel to forge with", outcomes)
        for outcome in outcomes:
            answer = outcome.get("resolved")
            refused = "rejected" in outcome or (isinstance(answer, str) and json.loads(answer).get("ok") is False)
            expect(refused, "a message without the key must be refused", outcomes)
    settle(1.0)
    expect(not ctx.recorder.urls(), "a forged open_discord must not open the browser", ctx.recorder.urls())

    opened = ctx.run_js(f"return await __VORNEL_DESKTOP__.openDiscord({json.dumps(url)});", target=page["page"])
    expect(opened is None, "the real openDiscord must still succeed after the forged ones", opened)
    expect(ctx.recorder.wait_urls(1, 30) == [url], "the browser must get the authorization URL once",
           ctx.recorder.urls())
    ctx.run_js("return await __VORNEL_DESKTOP__.openDiscord(null);", target=page["page"])
    still_on(ctx, page, "the forged messages")


@GROUP.scenario
def a_wrong_argument_type_leaves_the_pending_return(ctx: Context) -> None:
    _client, _window, page = game_session(ctx)
    ctx.run_js("return await __VORNEL_DESKTOP__.prepareDiscord();", target=page["page"])
    for bad in (5, True, {"url": "x"}, ["https://discord.com/"]):
        outcome = ctx.run_js(invoke("open_discord", {"authorizationUrl": bad}), target=page["page"])
        message = outcome.get("rejected", "")
        expect("authorizationUrl" in message and "open_discord" in message,
               f"authorizationUrl {bad!r} must be refused with the argument error", outcome)
    url = authorization_url(ctx, "after-bad-arguments")
    opened = ctx.run_js(f"return await __VORNEL_DESKTOP__.openDiscord({json.dumps(url)});", target=page["page"])
    expect(opened is None and ctx.recorder.wait_urls(1, 30) == [url],
           "the pending return must be untouched by the refused calls", opened, ctx.recorder.urls())
    ctx.run_js("return await __VORNEL_DESKTOP__.openDiscord(null);", target=page["page"])
