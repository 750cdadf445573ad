"""The fake game origin: an HTTPS server on 127.0.0.1:443 inside the test
namespace. It serves the game page, the status document and a few helper
pages, logs every request, lets the game page report what it sees and hands
it snippets to run, and can be taken down and brought back."""

from __future__ import annotations

import json
import select
import socket
import ssl
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from typing import Any, Callable

PAGES = Path(__file__).resolve().parent / "pages"
DOWNLOAD_NAME = "vq-e2e-download.bin"
LONG_POLL_SECONDS = 10.0
HOLD_SECONDS = 10.0  # below the monitor's 15 s request timeout


@dataclass
class Request:
    method: str
    target: str  # path and query, as sent
    headers: list[tuple[str, str]]
    body: bytes
    wall: float  # time.time() when the head had been read
    mono: float  # time.monotonic() at the same moment

    @property
    def path(self) -> str:
        return urllib.parse.urlsplit(self.target).path

    @property
    def query(self) -> dict[str, list[str]]:
        return urllib.parse.parse_qs(urllib.parse.urlsplit(self.target).query, keep_blank_values=True)

    def header(self, name: str) -> str | None:
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None


@dataclass
class StatusAnswer:
    """What /api/beta answers; scenarios may change it. With `held`, the
    answer waits until that is set (HOLD_SECONDS at most), so that what the
    client shows while it waits can be looked at."""
    status: int = 200
    content_type: str = "application/json"
    body: bytes = b'{"allowed": false, "invites": []}'
    held: threading.Event | None = None


@dataclass
class _Command:
    id: int
    script: str
    target: str | None  # a page id, or None for the current game page
    role: str


@dataclass
class _State:
    cond: threading.Condition = field(default_factory=threading.Condition)
    requests: list[Request] = field(default_factory=list)
    reports: list[dict[str, Any]] = field(default_factory=list)
    results: dict[int, dict[str, Any]] = field(default_factory=dict)
    commands: list[_Command] = field(default_factory=list)
    next_id: int = 1
    status: StatusAnswer = field(default_factory=StatusAnswer)


class GameServer:
    def __init__(self, cert: Path, key: Path, host: str = "127.0.0.1", port: int = 443, log_path: Path | None = None):
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(str(cert), str(key))
        self._address = (host, port)
        self._state = _State()
        self._log_path = log_path
        self._httpd: _Server | None = None
        self._thread: threading.Thread | None = None
        self._connections: set[socket.socket] = set()
        self._connections_lock = threading.Lock()

    # -- up and down ---------------------------------------------------------

    def start(self) -> None:
        if self._httpd is not None:
            return
        self._httpd = _Server(self._address, _Handler, self)
        self._thread = threading.Thread(target=self._httpd.serve_forever, kwargs={"poll_interval": 0.05},
                                        name="game-server", daemon=True)
        self._thread.start()

    def stop(self) -> None:
        """Closes the listening socket and every open connection: new
        connections are refused and kept-alive ones are cut."""
        httpd, self._httpd = self._httpd, None
        if httpd is None:
            return
        httpd.shutdown()
        httpd.server_close()
        with self._connections_lock:
            open_connections = list(self._connections)
        for conn in open_connections:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        if self._thread is not None:
            self._thread.join(5)

    @property
    def running(self) -> bool:
        return self._httpd is not None

    # -- what scenarios read -------------------------------------------------

    def mark(self) -> tuple[int, int]:
        """A position in the request and report logs; later queries can start there."""
        with self._state.cond:
            return len(self._state.requests), len(self._state.reports)

    def requests(self, since: tuple[int, int] = (0, 0)) -> list[Request]:
        with self._state.cond:
            return list(self._state.requests[since[0]:])

    def reports(self, since: tuple[int, int] = (0, 0)) -> list[dict[str, Any]]:
        with self._state.cond:
            return list(self._state.reports[since[1]:])

    def wait_request(self, match: Callable[[Request], bool], timeout: float,
                     since: tuple[int, int] = (0, 0)) -> Request | None:
        return self._wait(lambda: next((r for r in self._state.requests[since[0]:] if match(r)), None), timeout)

    def wait_report(self, match: Callable[[dict[str, Any]], bool], timeout: float,
                    since: tuple[int, int] = (0, 0)) -> dict[str, Any] | None:
        return self._wait(lambda: next((r for r in self._state.reports[since[1]:] if match(r)), None), timeout)

    def set_status_answer(self, answer: StatusAnswer) -> None:
        with self._state.cond:
            self._state.status = answer

    # -- driving the page ----------------------------------------------------

    def queue(self, script: str, target: str | None = None, role: str = "game") -> int:
        with self._state.cond:
            command = _Command(self._state.next_id, script, target, role)
            self._state.next_id += 1
            self._state.commands.append(command)
            self._state.cond.notify_all()
            return command.id

    def wait_result(self, command_id: int, timeout: float) -> dict[str, Any] | None:
        return self._wait(lambda: self._state.results.get(command_id), timeout)

    def drop_commands(self) -> None:
        with self._state.cond:
            self._state.commands.clear()

    # -- internals -----------------------------------------------------------

    def _wait(self, probe: Callable[[], Any], timeout: float) -> Any:
        deadline = time.monotonic() + timeout
        with self._state.cond:
            while True:
                found = probe()
                if found is not None:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._state.cond.wait(left)

    def _record(self, request: Request) -> None:
        with self._state.cond:
            self._state.requests.append(request)
            self._state.cond.notify_all()
        if self._log_path is not None:
            line = json.dumps({"time": request.wall, "method": request.method, "target": request.target,
                               "headers": request.headers})
            with self._log_path.open("a", encoding="utf-8") as log:
                log.write(line + "\n")

    def _take_command(self, page: str, role: str, timeout: float, gone: Callable[[], bool]) -> _Command | None:
        """Waits for a command for this poller. A poller that went away (its
        page navigated, or the server went down) takes nothing, so no command
        is lost on a dead connection."""
        deadline = time.monotonic() + timeout
        with self._state.cond:
            while not gone():
                for i, command in enumerate(self._state.commands):
                    if command.target == page or (command.target is None and command.role == role):
                        return self._state.commands.pop(i)
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self._state.cond.wait(min(left, 0.2))
        return None

    def _add_report(self, report: dict[str, Any]) -> None:
        with self._state.cond:
            report["received"] = time.time()
            self._state.reports.append(report)
            self._state.cond.notify_all()

    def _add_result(self, result: dict[str, Any]) -> None:
        with self._state.cond:
            if isinstance(result.get("id"), int):
                self._state.results[result["id"]] = result
                self._state.cond.notify_all()

    def _status(self) -> StatusAnswer:
        with self._state.cond:
            return self._state.status

    def _track(self, conn: socket.socket, add: bool) -> None:
        with self._connections_lock:
            if add:
                self._connections.add(conn)
            else:
                self._connections.discard(conn)


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False  # long polls must not hold up going down
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address: tuple[str, int], handler: type, game: GameServer):
        self.game = game
        super().__init__(address, handler)

    def get_request(self):  # type: ignore[override]
        conn, peer = self.socket.accept()
        conn.settimeout(30)
        return conn, peer

    def finish_request(self, request, client_address):  # type: ignore[override]
        # The handshake runs on the connection's own thread, so one slow or
        # broken client cannot hold up the accept loop.
        try:
            tls = self.game._context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return
        self.game._track(tls, True)
        try:
            super().finish_request(tls, client_address)
        finally:
            self.game._track(tls, False)
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address) -> None:
        pass  # a client that goes away mid-answer is normal here


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server: _Server

    def log_message(self, format: str, *args: Any) -> None:
        pass

    # Every method funnels through here, so that every request is logged.
    def _begin(self) -> Request:
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        request = Request(self.command, self.path, list(self.headers.items()), body, time.time(), time.monotonic())
        self.server.game._record(request)
        return request

    def do_GET(self) -> None:
        self._route(self._begin(), head=False)

    def do_HEAD(self) -> None:
        self._route(self._begin(), head=True)

    def do_POST(self) -> None:
        request = self._begin()
        game = self.server.game
        try:
            payload = json.loads(request.body or b"null")
        except ValueError:
            payload = None
        if request.path == "/e2e/report" and isinstance(payload, dict):
            game._add_report(payload)
            self._send(204, b"", "text/plain")
        elif request.path == "/e2e/result" and isinstance(payload, dict):
            game._add_result(payload)
            self._send(204, b"", "text/plain")
        else:
            self._send(404, b"not found", "text/plain")

    def do_PUT(self) -> None:
        self._begin()
        self._send(405, b"", "text/plain")

    do_DELETE = do_OPTIONS = do_PATCH = do_PUT

    def _route(self, request: Request, head: bool) -> None:
        path = request.path
        if path == "/":
            self._send(200, (PAGES / "game.html").read_bytes(), "text/html; charset=utf-8", head=head)
        elif path == "/api/beta":
            answer = self.server.game._status()
            if answer.held is not None and not head:
                answer.held.wait(HOLD_SECONDS)
            self._send(answer.status, answer.body, answer.content_type, head=head)
        elif path == "/frame":
            self._send(200, (PAGES / "frame.html").read_bytes(), "text/html; charset=utf-8", head=head)
        elif path == "/e2e/page.js":
            self._send(200, (PAGES / "page.js").read_bytes(), "text/javascript; charset=utf-8", head=head)
        elif path == "/download":
            # ?name=... names the file, so that each download can be told apart.
            name = "".join(c for c in (request.query.get("name") or [""])[0] if c.isalnum() or c in "-_.")
            self._send(200, b"e2e download body\n" * 64, "application/octet-stream", head=head,
                       extra=[("Content-Disposition", f'attachment; filename="{DOWNLOAD_NAME}{name}"')])
        elif path == "/e2e/next":
            page = (request.query.get("page") or [""])[0]
            role = (request.query.get("role") or ["game"])[0]
            command = self.server.game._take_command(page, role, LONG_POLL_SECONDS, self._gone)
            if command is None:
                self._send(204, b"", "text/plain")
            else:
                body = json.dumps({"id": command.id, "script": command.script}).encode()
                self._send(200, body, "application/json")
        else:
            self._send(404, b"not found", "text/plain", head=head)

    def _gone(self) -> bool:
        # While a long poll waits the client sends nothing more, so a readable
        # connection means it was closed.
        if self.server.game._httpd is not self.server:
            return True
        try:
            readable, _, _ = select.select([self.connection], [], [], 0)
        except (OSError, ValueError):
            return True
        return bool(readable)

    def _send(self, status: int, body: bytes, content_type: str, head: bool = False,
              extra: list[tuple[str, str]] | None = None) -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra or []:
            self.send_header(name, value)
        self.end_headers()
        if not head and body:
            self.wfile.write(body)
