'use strict';
// Runs in the fake game page and in its frame: reports what the page sees to
// the game server, then fetches snippets from it and runs them, so that the
// harness can drive the page from outside.
(() => {
  const role = document.currentScript.dataset.role;
  const page = crypto.randomUUID();
  const AsyncFunction = (async () => {}).constructor;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const post = (path, body) => fetch(path, {
    method: 'POST',
    cache: 'no-store',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });

  const describeError = (e) => ({
    name: e && e.name !== undefined ? String(e.name) : typeof e,
    message: e && e.message !== undefined ? String(e.message) : String(e),
  });

  // What the page can learn about the desktop global without calling it. The
  // tampering attempts must all fail on a correct client; strict mode turns
  // them into exceptions, which are caught.
  function inspectDesktop(w) {
    const name = '__VORNEL_DESKTOP__';
    const descriptor = Object.getOwnPropertyDescriptor(w, name);
    const seen = { present: name in w, own: descriptor !== undefined };
    if (!descriptor) return seen;
    const value = descriptor.value;
    seen.accessor = 'get' in descriptor || 'set' in descriptor;
    seen.writable = descriptor.writable === true;
    seen.enumerable = descriptor.enumerable === true;
    seen.configurable = descriptor.configurable === true;
    seen.frozen = Object.isFrozen(value);
    seen.members = value ? Object.getOwnPropertyNames(value).sort() : [];
    seen.types = value ? { prepareDiscord: typeof value.prepareDiscord, openDiscord: typeof value.openDiscord } : {};
    try { w[name] = { replaced: true }; } catch (e) { /* expected */ }
    seen.keptAfterAssign = w[name] === value;
    try { delete w[name]; } catch (e) { /* expected */ }
    seen.keptAfterDelete = w[name] === value;
    try { Object.defineProperty(w, name, { value: { replaced: true } }); } catch (e) { /* expected */ }
    seen.keptAfterRedefine = w[name] === value;
    if (value) {
      const original = value.prepareDiscord;
      try { value.prepareDiscord = () => 'replaced'; } catch (e) { /* expected */ }
      try { value.extra = 1; } catch (e) { /* expected */ }
      seen.membersKept = value.prepareDiscord === original && !('extra' in value);
    }
    return seen;
  }

  function snapshot() {
    const ipc = window.__VORNEL_IPC__;
    return {
      role,
      page,
      location: location.href,
      top: window === window.top,
      time: Date.now(),
      desktop: inspectDesktop(window),
      bridge: typeof ipc === 'object' && ipc !== null && typeof ipc.invoke === 'function',
      userAgent: navigator.userAgent,
    };
  }

  // A full-page overlay that runs `action` on the next real click.
  function armClick(action) {
    let overlay = document.getElementById('overlay');
    if (!overlay) {
      overlay = document.createElement('div');
      overlay.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:rgba(190,60,60,.55)';
      document.body.appendChild(overlay);
    }
    overlay.style.display = 'block';
    return new Promise((resolve) => {
      overlay.addEventListener('click', async (event) => {
        overlay.style.display = 'none';
        try {
          resolve({ ok: true, trusted: event.isTrusted, value: await action(event) });
        } catch (e) {
          resolve({ ok: false, trusted: event.isTrusted, error: describeError(e) });
        }
      }, { once: true });
    });
  }

  // The name of the first of `names` that `target` fires, or 'timeout'.
  function nextEvent(target, names, ms) {
    return new Promise((resolve) => {
      const done = (name) => {
        names.forEach((n) => target.removeEventListener(n, listeners[n]));
        clearTimeout(timer);
        resolve(name);
      };
      const listeners = Object.fromEntries(names.map((n) => [n, () => done(n)]));
      names.forEach((n) => target.addEventListener(n, listeners[n]));
      const timer = setTimeout(() => done('timeout'), ms);
    });
  }

  // Follows a link the way a player's click would, through an anchor.
  function follow(href, target) {
    const a = document.createElement('a');
    a.href = href;
    if (target) a.target = target;
    a.textContent = href;
    document.body.appendChild(a);
    a.click();
    a.remove();
  }

  const api = {
    role,
    page,
    sleep,
    post,
    describeError,
    inspectDesktop,
    snapshot,
    follow,
    nextEvent,
    report: (extra) => post('/e2e/report', Object.assign(snapshot(), extra || {})),
    // Two steps, so the harness can click between them: arm, then await `clicked`.
    armClick(action) { api.clicked = armClick(action); return 'armed'; },
    clicked: null,
    state: {},
  };
  window.e2e = api;

  async function run(command) {
    let result;
    try {
      const value = await new AsyncFunction('e2e', command.script)(api);
      result = { id: command.id, page, ok: true, value: value === undefined ? null : value };
    } catch (e) {
      result = { id: command.id, page, ok: false, error: describeError(e) };
    }
    try { await post('/e2e/result', result); } catch (e) { /* the server may be down */ }
  }

  async function poll() {
    for (;;) {
      let command = null;
      try {
        const answer = await fetch('/e2e/next?role=' + role + '&page=' + page, { cache: 'no-store' });
        if (answer.status === 200) command = await answer.json();
      } catch (e) {
        await sleep(1000);
        continue;
      }
      if (command) run(command);  // not awaited: a snippet may wait for a click
    }
  }

  if (role === 'game') {
    const where = document.getElementById('where');
    if (where) where.textContent = location.href;
  }
  api.report({ event: 'load' }).catch(() => {});
  poll();
})();
