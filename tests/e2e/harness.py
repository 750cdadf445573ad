"""The end-to-end sandbox: a private mount, network and PID namespace in which
the game host resolves to 127.0.0.1, a throwaway CA is the only one trusted,
HOME and the XDG directories are temporary, the default https handler is a
recorder, and a private X display with a window manager runs. Everything it
creates lives in a tmpfs mounted inside the namespace, so it all goes away
with the namespace, also when the run is killed."""

from __future__ import annotations

import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable, NoReturn, Sequence

from game_server import GameServer
from x11 import X11

SKIP_RETURN_CODE = 77
GAME_HOST = "play.vornelquisk.com"
GAME_ORIGIN = f"https://{GAME_HOST}"
APP_IDENTIFIER = "com.vornelquisk.desktop"
SCREEN = (1920, 1200)
_INSIDE = "VQ_E2E_INSIDE_NAMESPACE"
_PASSED_THROUGH = ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS",
                   "ASAN_SYMBOLIZER_PATH", "LLVM_SYMBOLIZER_PATH")


def in_namespace() -> bool:
    return os.environ.get(_INSIDE) == "1"


def enter_namespace(script: str, argv: Sequence[str]) -> None | NoReturn:
    """Re-runs `script` inside fresh namespaces unless already there. Exits
    with SKIP_RETURN_CODE when this machine cannot create namespaces."""
    if in_namespace():
        if os.getpid() == 1:
            _serve_as_init()
        return None
    command = ["unshare"]
    if os.geteuid() != 0:
        command += ["--user", "--map-root-user"]
    # The PID namespace makes every process of the run die with it;
    # --kill-child makes the run die with unshare (a ctest timeout, say).
    command += ["--mount", "--net", "--pid", "--fork", "--mount-proc", "--kill-child"]
    probe = subprocess.run(command + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if probe.returncode != 0:
        print(f"SKIP: this machine cannot create the test namespaces: {probe.stderr.strip()}", flush=True)
        sys.exit(SKIP_RETURN_CODE)
    env = dict(os.environ)
    env[_INSIDE] = "1"
    sys.stdout.flush()
    os.execvpe(command[0], command + [sys.executable, script, *argv], env)


def _serve_as_init() -> None:
    """PID 1 of the namespace inherits every orphan (the recorder's launcher,
    WebKit's helpers). It forks: the child goes on with the run, and this
    process reaps everything until the child ends, then ends as it did."""
    child = os.fork()
    if child == 0:
        return
    while True:
        try:
            pid, status = os.wait()
        except ChildProcessError:
            os._exit(1)
        if pid == child:
            os._exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


def run(argv: Sequence[str], **kwargs) -> subprocess.CompletedProcess:
    kwargs.setdefault("check", True)
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("text", True)
    return subprocess.run(list(argv), **kwargs)


def remove_tree(tree: Path) -> None:
    """Removes `tree` if it is there; an error names the file that stayed."""
    if tree.exists():
        try:
            shutil.rmtree(tree)
        except OSError as error:  # it names the file
            raise RuntimeError(f"cannot clear {tree}: {error}") from error


def wait_until(probe: Callable[[], object], timeout: float, interval: float = 0.05) -> object:
    """Polls `probe` until it returns something truthy; returns that or None."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class Recorder:
    """The default https/http handler of the sandbox: every URL the system
    opener hands over is appended to a file, one process per URL."""

    def __init__(self, path: Path):
        self.path = path

    def clear(self) -> None:
        self.path.write_text("")

    def entries(self) -> list[dict]:
        """In the order the opener started the recorders: the processes race
        to append, but PIDs in the namespace rise in the order of the starts.
        A line still being written is not read."""
        if not self.path.exists():
            return []
        lines = self.path.read_text().split("\n")[:-1]
        return sorted((json.loads(line) for line in lines if line.strip()), key=lambda entry: entry["pid"])

    def urls(self) -> list[str]:
        return [url for entry in self.entries() for url in entry["args"]]

    def wait_urls(self, count: int, timeout: float) -> list[str]:
        """Waits until at least `count` URLs were recorded; returns them all."""
        wait_until(lambda: len(self.urls()) >= count, timeout)
        return self.urls()


class Program:
    """A program under test, started in the sandbox's environment."""

    def __init__(self, sandbox: "Sandbox", argv: Sequence[str], log_name: str):
        self.argv = list(argv)
        self.log_path = sandbox.artifacts / f"{log_name}.log"
        self._log = self.log_path.open("ab")
        self.started_wall = time.time()
        self.started_mono = time.monotonic()
        self.proc = subprocess.Popen(self.argv, env=sandbox.env(), cwd=sandbox.cwd, stdin=subprocess.DEVNULL,
                                     stdout=self._log, stderr=subprocess.STDOUT)

    @property
    def pid(self) -> int:
        return self.proc.pid

    def running(self) -> bool:
        return self.proc.poll() is None

    def wait(self, timeout: float) -> int | None:
        """The exit status (negative for a signal), or None if still running."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self) -> int:
        if self.running():
            self.proc.send_signal(signal.SIGTERM)
            if self.wait(30) is None:
                self.proc.kill()
                self.proc.wait()
        self._log.close()
        return self.proc.returncode

    def rss_kib(self) -> int | None:
        """VmRSS of this process alone (not of its children)."""
        try:
            for line in Path(f"/proc/{self.pid}/status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        except OSError:
            return None
        return None

    def log_text(self) -> str:
        self._log.flush()
        return self.log_path.read_text(errors="replace")


class Sandbox:
    """Everything a run needs inside the namespace. Use as a context manager."""

    def __init__(self, artifacts: Path):
        self.artifacts = artifacts.resolve()
        self.work = self.artifacts / ".work"
        self._services: list[subprocess.Popen] = []
        self.server: GameServer | None = None
        self.x: X11 | None = None
        self.display = ""
        self.bus_address = ""
        self.pulse_server = ""

    # Paths inside the work tmpfs.
    @property
    def home(self) -> Path: return self.work / "home"
    @property
    def config_home(self) -> Path: return self.work / "xdg-config"
    @property
    def data_home(self) -> Path: return self.work / "xdg-data"
    @property
    def cache_home(self) -> Path: return self.work / "xdg-cache"
    @property
    def state_home(self) -> Path: return self.work / "xdg-state"
    @property
    def runtime_dir(self) -> Path: return self.work / "xdg-runtime"
    @property
    def downloads(self) -> Path: return self.home / "Downloads"
    @property
    def tmp(self) -> Path: return self.work / "tmp"
    @property
    def cwd(self) -> Path: return self.work / "cwd"
    @property
    def app_config_dir(self) -> Path: return self.config_home / APP_IDENTIFIER
    @property
    def app_data_dir(self) -> Path: return self.data_home / APP_IDENTIFIER
    @property
    def window_state_file(self) -> Path: return self.app_config_dir / ".window-state.json"

    def user_trees(self) -> list[Path]:
        """Every directory a program under test may write to."""
        return [self.home, self.config_home, self.data_home, self.cache_home, self.state_home,
                self.runtime_dir, self.tmp, self.cwd]

    @property
    def services_home(self) -> Path: return self.work / "services"

    def services_env(self) -> dict[str, str]:
        """The environment of the sandbox's own long-lived services: their
        HOME and XDG directories are theirs, so that nothing they write (the
        window manager's log, the sound server's state) lands in the trees
        that scenarios clear while they run."""
        home = self.services_home
        return dict(self.env(), HOME=str(home / "home"), TMPDIR=str(home / "tmp"),
                    XDG_CONFIG_HOME=str(home / "config"), XDG_DATA_HOME=str(home / "data"),
                    XDG_CACHE_HOME=str(home / "cache"), XDG_STATE_HOME=str(home / "state"),
                    XDG_RUNTIME_DIR=str(home / "runtime"))

    def __enter__(self) -> "Sandbox":
        if not in_namespace():
            raise RuntimeError("the sandbox only runs inside its namespace")
        try:
            self._network()
            self._work_tmpfs()
            self._certificates()
            self._hosts()
            self._services_dirs()
            self.fresh_user_dirs()
            self._bus()
            self._sound()
            self._display()
            self._window_manager()
            self._activation_environment()
            self.server = GameServer(self.work / "pki" / "server.crt", self.work / "pki" / "server.key",
                                     log_path=self.artifacts / "game-server.jsonl")
            self.server.start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc) -> None:
        if self.server is not None:
            self.server.stop()
        for proc in reversed(self._services):
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        self._services.clear()
        # The tmpfs goes with the namespace; unmounting it now leaves only the
        # empty mount point, which is removed too.
        subprocess.run(["umount", "--lazy", str(self.work)], capture_output=True)
        try:
            self.work.rmdir()
        except OSError:
            pass

    def env(self) -> dict[str, str]:
        env = {k: os.environ[k] for k in _PASSED_THROUGH if k in os.environ}
        env.update({
            "HOME": str(self.home),
            "USER": "player",
            "LOGNAME": "player",
            "LANG": "C.UTF-8",
            "TMPDIR": str(self.tmp),
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "XDG_CONFIG_HOME": str(self.config_home),
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_CACHE_HOME": str(self.cache_home),
            "XDG_STATE_HOME": str(self.state_home),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
        })
        if self.pulse_server:
            env["PULSE_SERVER"] = self.pulse_server
        return env

    def start(self, argv: Sequence[str], log_name: str) -> Program:
        return Program(self, argv, log_name)

    def files_named(self, fragment: str) -> list[Path]:
        """Files anywhere in the writable trees whose name holds `fragment`."""
        found = []
        for tree in self.user_trees():
            for root, _dirs, files in os.walk(tree, onerror=lambda _e: None):
                found += [Path(root) / f for f in files if fragment in f]
        return found

    def fresh_user_dirs(self) -> None:
        """Empty HOME and XDG directories, with the recorder installed as the
        default web handler. Every process of the clients before must have
        ended first: WebKit's helpers outlive their client by a moment and
        write into these trees (caches, registries) until they end."""
        self.end_client_processes()
        for tree in self.user_trees():
            remove_tree(tree)
            tree.mkdir(parents=True)
        self.runtime_dir.chmod(0o700)
        self.downloads.mkdir()
        (self.config_home / "user-dirs.dirs").write_text(
            'XDG_DOWNLOAD_DIR="$HOME/Downloads"\nXDG_DESKTOP_DIR="$HOME"\n')
        recorder = self.work / "bin" / "vq-e2e-recorder"
        recorder.parent.mkdir(exist_ok=True)
        recorder.write_text(
            "#!/usr/bin/python3 -I\n"
            "import json, os, sys, time\n"
            f"with open({str(self.recorder.path)!r}, 'a', encoding='utf-8') as out:\n"
            "    out.write(json.dumps({'pid': os.getpid(), 'time': time.time(), 'args': sys.argv[1:]}) + '\\n')\n")
        recorder.chmod(0o755)
        applications = self.data_home / "applications"
        applications.mkdir(parents=True)
        (applications / "vq-e2e-recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=URL recorder\n"
            f"Exec={recorder} %u\n"
            "MimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n")
        (self.config_home / "mimeapps.list").write_text(
            "[Default Applications]\n"
            "x-scheme-handler/https=vq-e2e-recorder.desktop\n"
            "x-scheme-handler/http=vq-e2e-recorder.desktop\n")
        self.recorder.clear()

    @property
    def recorder(self) -> Recorder:
        return Recorder(self.work / "recorded-urls.jsonl")

    # -- processes -----------------------------------------------------------

    def client_processes(self) -> list[int]:
        """Every live process in the namespace that the programs under test
        started, directly or through the session bus, the programs included:
        all but this one, the namespace's init, and the sandbox's services
        with what they run themselves."""
        services = {proc.pid for proc in self._services}
        stats = {pid: stat for pid in _pids() if (stat := _stat(pid)) is not None}

        def of_services(pid: int) -> bool:
            at = stats[pid][1]
            while at in stats and at > 1:
                if at in services:
                    return True
                at = stats[at][1]
            return False
        return [pid for pid, (state, _parent) in stats.items()
                if pid not in services and pid not in (1, os.getpid()) and state != "Z"  # a zombie writes nothing
                and (_bus_activated(pid) or not of_services(pid))]

    def end_client_processes(self, timeout: float = 60) -> None:
        """Waits until every process that a client started has ended. Those
        that the session bus started for it (they would serve the whole
        session) are asked to end; the rest end by themselves once their
        client has. Raises, naming them, if they have not after `timeout`."""
        asked: set[int] = set()
        deadline = time.monotonic() + timeout
        while True:
            left = self.client_processes()
            if not left:
                return
            for pid in left:
                if pid not in asked and _bus_activated(pid):
                    asked.add(pid)
                    try:
                        os.kill(pid, signal.SIGTERM)
                    except ProcessLookupError:
                        pass
            if time.monotonic() >= deadline:
                raise RuntimeError(f"processes of the clients did not end within {timeout:.0f} s:\n"
                                   + "\n".join(f"    {_describe(pid)}" for pid in left))
            time.sleep(0.05)

    # -- set-up steps --------------------------------------------------------

    def _network(self) -> None:
        run(["ip", "link", "set", "lo", "up"])
        # WebKit looks names up per address family with AI_ADDRCONFIG, which
        # finds nothing while 127.0.0.1 is the only IPv4 address.
        run(["ip", "addr", "add", "127.0.0.2/8", "dev", "lo"])

    def _work_tmpfs(self) -> None:
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self.work.mkdir(exist_ok=True)
        run(["mount", "-t", "tmpfs", "-o", "mode=0755,size=1g", "vq-e2e", str(self.work)])

    def _certificates(self) -> None:
        pki = self.work / "pki"
        pki.mkdir()
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        run(["openssl", "req", "-x509", *ec, "-keyout", pki / "ca.key", "-out", pki / "ca.crt", "-days", "2",
             "-subj", "/CN=Vornel Quisk e2e throwaway CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
        run(["openssl", "req", *ec, "-keyout", pki / "server.key", "-out", pki / "server.csr",
             "-subj", f"/CN={GAME_HOST}"])
        (pki / "server.ext").write_text(
            f"subjectAltName=DNS:{GAME_HOST}\nbasicConstraints=CA:FALSE\n"
            "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
        run(["openssl", "x509", "-req", "-in", pki / "server.csr", "-CA", pki / "ca.crt", "-CAkey", pki / "ca.key",
             "-CAcreateserial", "-days", "2", "-out", pki / "server.crt", "-extfile", pki / "server.ext"])
        shutil.copy(pki / "ca.crt", pki / "bundle.crt")
        # WebKit (GnuTLS) and libcurl (OpenSSL) both read this one file.
        run(["mount", "--bind", pki / "bundle.crt", "/etc/ssl/certs/ca-certificates.crt"])

    def _hosts(self) -> None:
        hosts = self.work / "hosts"
        hosts.write_text(
            "127.0.0.1 localhost\n::1 localhost\n"
            f"127.0.0.1 {GAME_HOST} discord.com www.discord.com\n")
        run(["mount", "--bind", hosts, "/etc/hosts"])

    def _services_dirs(self) -> None:
        env = self.services_env()
        for name in ("HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                     "XDG_RUNTIME_DIR"):
            Path(env[name]).mkdir(parents=True)
        Path(env["XDG_RUNTIME_DIR"]).chmod(0o700)

    def _service(self, argv: Sequence[str], log_name: str, **kwargs) -> subprocess.Popen:
        log = (self.artifacts / f"{log_name}.log").open("ab")
        kwargs.setdefault("env", self.services_env())
        proc = subprocess.Popen(list(argv), stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, **kwargs)
        log.close()
        self._services.append(proc)
        return proc

    def _bus(self) -> None:
        socket_path = self.work / "bus"
        self.bus_address = f"unix:path={socket_path}"
        bus = self._service(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={self.bus_address}"],
                            "dbus")
        _wait_ready(bus, lambda: _accepts(socket_path), "the session bus")

    def _sound(self) -> None:
        """A private sound server whose one source is silent: a microphone
        that web pages can ask for, so that a refusal is the client's and not
        the lack of a device."""
        if shutil.which("pulseaudio") is None:
            return
        runtime = self.work / "pulse"
        runtime.mkdir(mode=0o700)
        socket_path = runtime / "native"
        sound = self._service(["pulseaudio", "--daemonize=no", "--system=false", "-n", "--exit-idle-time=-1",
                               "--disallow-exit", "--use-pid-file=no", "--log-target=stderr",
                               f"--load=module-native-protocol-unix socket={socket_path} auth-anonymous=1",
                               "--load=module-null-sink sink_name=e2e_speaker",
                               "--load=module-null-source source_name=e2e_microphone"], "pulseaudio",
                              env=dict(self.services_env(), PULSE_RUNTIME_PATH=str(runtime),
                                       PULSE_STATE_PATH=str(runtime)))
        _wait_ready(sound, lambda: _accepts(socket_path), "the sound server")
        self.pulse_server = f"unix:{socket_path}"

    def _display(self) -> None:
        # Only the abstract socket, which is private to the network namespace,
        # and no lock file: nothing of this display is visible outside. No
        # reset when the last client leaves: a client connecting during one
        # (openbox, while the harness's xprop looks for it) is turned away.
        read_end, write_end = os.pipe()
        self._service(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                       "-nolisten", "tcp", "-nolisten", "unix", "-nolock", "-noreset"], "xvfb",
                      pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + _SERVICE_START
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = f":{number.decode().strip()}"
        self.x = X11(self.env())

    def _window_manager(self) -> None:
        rc = self.work / "openbox-rc.xml"
        rc.write_text(_OPENBOX_RC)
        wm = self._service(["openbox", "--config-file", str(rc), "--sm-disable"], "openbox")
        _wait_ready(wm, self.x.window_manager_running, "openbox")

    def _activation_environment(self) -> None:
        """What the session bus starts for a client runs in the client's
        environment, as on a desktop, not in the bus's own."""
        env = self.env()
        run(["dbus-update-activation-environment", *sorted(env)], env=env)


_SERVICE_START = 60  # seconds; a loaded machine starts things slowly


def _wait_ready(proc: subprocess.Popen, ready: Callable[[], bool], what: str) -> None:
    """Waits until `ready` holds, failing at once if the service ends."""
    wait_until(lambda: proc.poll() is not None or ready(), _SERVICE_START)
    if proc.poll() is not None or not ready():
        raise RuntimeError(f"{what} did not start (status {proc.poll()}); see its log")


def _accepts(path: Path) -> bool:
    """Whether a server listens on the Unix socket: the file comes with
    bind(), a moment before listen()."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(str(path))
        except OSError:
            return False
    return True


def _pids() -> list[int]:
    return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]


def _stat(pid: int) -> tuple[str, int] | None:
    """State and parent of a process."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return fields[0], int(fields[1])


def _bus_activated(pid: int) -> bool:
    """Started by the session bus for someone (it marks their environment)."""
    try:
        return b"\0DBUS_STARTER_BUS_TYPE=" in b"\0" + Path(f"/proc/{pid}/environ").read_bytes()
    except OSError:
        return False


def _describe(pid: int) -> str:
    try:
        comm = Path(f"/proc/{pid}/comm").read_text().strip()
        cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return f"pid {pid} (gone)"
    return f"pid {pid} ({comm}): {cmdline}"


# Keys a player would use with this window manager; the scenarios press them.
_OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
    <keybind key="W-Up"><action name="ToggleMaximize"/></keybind>
    <keybind key="W-Down"><action name="Iconify"/></keybind>
    <keybind key="W-F12"><action name="ToggleFullscreen"/></keybind>
  </keyboard>
</openbox_config>
"""
