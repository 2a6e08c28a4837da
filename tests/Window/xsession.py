"""A private X session for one test: Xvfb, a window manager, and the program under test."""
import os
import secrets
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

PATIENCE_S = 20  # safety net for a window that never appears, not a timing check
START_ATTEMPTS = 3  # sessions whose server or window manager did not come up, each on another display
FIRST_DISPLAY = 10  # low numbers are the likeliest to be taken by X servers we cannot see
LAST_DISPLAY = 1000
WM_NUDGE_INTERVAL_S = 0.5
WM_NUDGE_PROPERTY = "KRM_TEST_NUDGE"  # on the root window, where no program under test listens for it
TOKEN_PROPERTY = "KRM_TEST_SESSION"  # on the root window: the session's own random token
TOKEN_BYTES = 16


class SessionDidNotStart(Exception):
    """A session's X server or window manager did not come up; the session was not used."""


def abstract_address(number):
    return f"\0/tmp/.X11-unix/X{number}"


def listening_process(connected):
    """The process that listens where the unix socket `connected` is connected."""
    return struct.unpack("3i", connected.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i")))[0]


def displays_in_use():
    """Display numbers whose socket is bound on this machine. X servers of other containers on
    the same network share its abstract socket names without sharing /tmp, where their lock
    files are: a display free by its lock file may still be taken, and a client would reach the
    other server, which Xlib tries first."""
    with open("/proc/net/unix") as f:
        names = [line.split()[-1] for line in f if "/.X11-unix/X" in line]
    return {int(name.rsplit("X", 1)[1]) for name in names if name.rsplit("X", 1)[1].isdigit()}


def start_server(screen, passed_over):
    """Xvfb on a display no other server answers on, none of `passed_over`: (its number, the
    process), once it takes clients. It listens on the abstract socket alone, which no two
    servers can hold, so a server of another container cannot answer in its place, and it never
    touches a socket file that a server elsewhere made in a shared /tmp/.X11-unix. With
    -displayfd it takes no lock file either: the socket alone decides between two sessions that
    chose the same number.
    It never resets. By default an X server resets when its last client leaves, and closes
    meanwhile every connection that is still being set up: a client that connects just before
    another one leaves (the window manager, while the session asks whether it runs yet; or any
    client of the machine that looks at the display) cannot open the display. A reset would also
    take the session's token off the root window as soon as the connection that set it closed."""
    for number in range(FIRST_DISPLAY, LAST_DISPLAY):
        if number in passed_over or number in displays_in_use() or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_fd), "-screen", "0",
                                 "%dx%dx24" % screen, "-nolisten", "tcp", "-nolisten", "unix", "-noreset"],
                                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            if f.readline().strip():
                return number, xvfb
        xvfb.wait()  # another server took the number first
    raise AssertionError("no free X display")


def x_request(opcode, data, body=b""):
    body += bytes(-len(body) % 4)
    return struct.pack("=BBH", opcode, data, 1 + len(body) // 4) + body


def x_read(stream, size):
    data = stream.read(size)
    if len(data) < size:
        raise SessionDidNotStart(f"the X server closed the connection after {data!r}")
    return data


def x_reply(stream):
    reply = x_read(stream, 32)
    if reply[0] != 1:  # an error
        raise SessionDidNotStart(f"the X server answered {reply!r}")
    return reply


def set_root_property(number, pid, name, value):
    """Sets a text property on the root window of display `number` through a connection that the
    X server `pid` alone can answer: its abstract socket, whose listening process the kernel
    names. Xlib, refused there, would go on to a socket file and then to TCP, where any server of
    the machine may answer."""
    intern_atom, change_property, get_input_focus, string = 16, 18, 43, 31
    name, value = name.encode(), value.encode()
    with socket.socket(socket.AF_UNIX) as s, s.makefile("rb") as stream:
        s.settimeout(PATIENCE_S)
        s.connect(abstract_address(number))
        listener = listening_process(s)
        if listener != pid:
            raise SessionDidNotStart(f"process {listener}, not our X server {pid}, listens on :{number}")
        s.sendall(struct.pack("=cxHHHHxx", b"l" if sys.byteorder == "little" else b"B", 11, 0, 0, 0))
        status, _, _, _, words = struct.unpack("=BBHHH", x_read(stream, 8))
        setup = x_read(stream, 4 * words)
        if status != 1:
            raise SessionDidNotStart(f"the X server on :{number} refused a connection: {setup!r}")
        vendor_length, = struct.unpack_from("=H", setup, 16)
        root, = struct.unpack_from("=I", setup, 32 + vendor_length + -vendor_length % 4 + 8 * setup[21])
        s.sendall(x_request(intern_atom, 0, struct.pack("=Hxx", len(name)) + name))
        atom, = struct.unpack_from("=I", x_reply(stream), 8)
        s.sendall(x_request(change_property, 0, struct.pack("=IIIBxxxI", root, atom, string, 8, len(value)) + value)
                  + x_request(get_input_focus, 0))
        x_reply(stream)  # answered in order, after the change: the change was made


class XSession:
    SCREEN = (1024, 768)

    def __init__(self):
        """A session whose server and window manager came up; one that did not is closed
        entirely and started again on another display, a few times, saying so."""
        self.failed_starts = []
        passed_over = set()
        while True:
            try:
                self.open(passed_over)
                return
            except SessionDidNotStart as e:
                self.failed_starts.append(str(e))
                if len(self.failed_starts) == START_ATTEMPTS:
                    raise AssertionError(f"no X session came up in {START_ATTEMPTS} attempts: {self.failed_starts}")
                print(f"X session on :{self.number} did not come up ({e}); it was closed, starting again "
                      f"on another display", file=sys.stderr, flush=True)
                passed_over.add(self.number)

    def open(self, passed_over):
        self.processes = []
        self.home = tempfile.mkdtemp(prefix="krm-x-")
        runtime = os.path.join(self.home, "runtime")
        os.mkdir(runtime, 0o700)
        self.wm_log = os.path.join(self.home, "openbox.log")
        self.closing = threading.Event()
        self.nudger = threading.Thread(target=self.nudge_window_manager, daemon=True)
        self.token = secrets.token_hex(TOKEN_BYTES)
        try:
            self.number, xvfb = start_server(self.SCREEN, passed_over)
            self.processes.append(xvfb)
            self.env = dict(os.environ, DISPLAY=f":{self.number}", HOME=self.home, XDG_RUNTIME_DIR=runtime)
            try:
                set_root_property(self.number, xvfb.pid, TOKEN_PROPERTY, self.token)
            except OSError as e:
                raise SessionDidNotStart(f"our X server on :{self.number} took no connection: {e}") from e
            reason = self.not_ours()
            if reason:
                raise SessionDidNotStart(reason)
            with open(self.wm_log, "w") as log:
                self.processes.append(subprocess.Popen(["openbox"], env=self.env, stdout=log, stderr=log))
            self.wait_for_window_manager()
            self.nudger.start()
        except BaseException:
            self.close()  # nothing of a session that failed to start may outlive it
            raise

    def not_ours(self):
        """Why the server that the session's clients reach through their display is not the one
        the session started, which carries its token; None when it is."""
        answer = self.run("xprop", "-root", TOKEN_PROPERTY)
        if f'"{self.token}"' in answer.stdout:
            return None
        return f"the server on :{self.number} is not this session's: {answer.stdout!r} {answer.stderr!r}"

    def wait_for_window_manager(self):
        # A window mapped before the manager runs is adopted later, without the state it asked
        # for (such as staying on top).
        deadline = time.monotonic() + PATIENCE_S
        while "window id" not in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout:
            if time.monotonic() > deadline or self.processes[-1].poll() is not None:
                with open(self.wm_log) as log:
                    raise SessionDidNotStart(f"the window manager did not start on {self.env['DISPLAY']}: "
                                             f"{[(p.args[0], p.poll()) for p in self.processes]} {log.read()!r}")
            time.sleep(0.05)

    def nudge_window_manager(self):
        """The window manager handles the X events it has read only when one more reaches it:
        events that come in while it waits for an answer from the server (as it does while taking
        on a window) stay unhandled until the next. Its own start leaves one behind, and a program
        that maps a window, replaces it and maps the replacement at once may find that map
        request left unanswered, so its window never appears. A desktop's steady stream of input
        keeps the manager turning; this session has none, so it sends the manager an event of its
        own now and then: a property change on the root window, which no program under test
        listens for."""
        while not self.closing.wait(WM_NUDGE_INTERVAL_S):
            subprocess.run(["xprop", "-root", "-f", WM_NUDGE_PROPERTY, "32c", "-set", WM_NUDGE_PROPERTY, "0"],
                           env=self.env, capture_output=True)

    def start(self, program, *args, env=None, cwd=None):
        reason = self.not_ours()
        if reason:
            raise AssertionError(reason)
        p = subprocess.Popen([program, *args], env=dict(self.env, **(env or {})), cwd=cwd,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.processes.append(p)
        return p

    def run(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=PATIENCE_S)

    def windows(self, name):
        return self.search("--name", name)

    def search(self, *criteria):
        out = self.run("xdotool", "search", "--onlyvisible", *criteria).stdout
        return [w for w in out.split() if w]

    def wait_window(self, name):
        return self.wait_search("--name", name)

    def wait_search(self, *criteria, patience_s=PATIENCE_S):
        """The first visible window that xdotool finds by `criteria`, as soon as there is one."""
        deadline = time.monotonic() + patience_s
        while time.monotonic() < deadline:
            found = self.search(*criteria)
            if found:
                return found[0]
            time.sleep(0.1)
        raise AssertionError(f"no window {' '.join(criteria)!r} appeared on {self.env['DISPLAY']}; "
                             f"{[(p.args[0], p.poll()) for p in self.processes]}; the windows there: "
                             f"{self.run('xwininfo', '-root', '-tree').stdout[-2000:]!r}; "
                             f"what the started programs wrote so far: {self.written_so_far()!r}")

    def written_so_far(self):
        """What the started programs have written on stderr, read without waiting for more."""
        written = {}
        for p in self.processes:
            if p.stderr:
                os.set_blocking(p.stderr.fileno(), False)
                written[p.args[0]] = (p.stderr.read() or b"").decode(errors="replace")[-2000:]
        return written

    def geometry(self, window):
        out = self.run("xwininfo", "-id", window).stdout
        fields = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        return int(fields["Width"]), int(fields["Height"])

    def prop(self, window, name):
        return self.run("xprop", "-id", window, name).stdout

    def wait_prop(self, window, name, text):
        """The property as soon as it holds `text` (the window manager sets some late)."""
        deadline = time.monotonic() + PATIENCE_S
        while True:
            value = self.prop(window, name)
            if text in value or time.monotonic() > deadline:
                return value
            time.sleep(0.1)

    def screenshot(self, path):
        self.run("import", "-window", "root", path)

    def close(self):
        self.closing.set()
        if self.nudger.is_alive():
            self.nudger.join()
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
            if p.stderr:
                p.stderr.close()
        shutil.rmtree(self.home, ignore_errors=True)


if __name__ == "__main__":
    # For a shell script that needs a private session (bench/run.sh): prints the session's
    # environment as shell assignments, then holds the session until its input ends.
    import shlex
    import sys

    session = XSession()
    try:
        for name in ("DISPLAY", "HOME", "XDG_RUNTIME_DIR"):
            print(f"export {name}={shlex.quote(session.env[name])}", flush=True)
        sys.stdin.read()
    finally:
        session.close()
