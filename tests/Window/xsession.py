"""A private X session for one test: Xvfb, a window manager, and the program under test."""
import os
import shutil
import subprocess
import tempfile
import time

PATIENCE_S = 20  # safety net for a window that never appears, not a timing check


class XSession:
    SCREEN = (1024, 768)

    def __init__(self):
        self.processes = []
        self.home = tempfile.mkdtemp(prefix="krm-x-")
        runtime = os.path.join(self.home, "runtime")
        os.mkdir(runtime, 0o700)
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % self.SCREEN,
                                 "-nolisten", "tcp"], pass_fds=(write_fd,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        self.processes.append(xvfb)
        self.env = dict(os.environ, DISPLAY=":" + number, HOME=self.home, XDG_RUNTIME_DIR=runtime)
        self.wm_log = os.path.join(self.home, "openbox.log")
        try:
            self.wait_for_server()
            with open(self.wm_log, "w") as log:
                self.processes.append(subprocess.Popen(["openbox"], env=self.env, stdout=log, stderr=log))
            self.wait_for_window_manager()
        except BaseException:
            self.close()  # nothing of a session that failed to start may outlive it
            raise

    def wait_for_server(self):
        # On a machine where other X servers start and stop, Xvfb has named its display a moment
        # before a client could open it, and a window manager started then gave up.
        deadline = time.monotonic() + PATIENCE_S
        while self.run("xdpyinfo").returncode != 0:
            if time.monotonic() > deadline or self.processes[0].poll() is not None:
                raise AssertionError(f"the X server of {self.env['DISPLAY']} cannot be opened: "
                                     f"{[(p.args[0], p.poll()) for p in self.processes]}")
            time.sleep(0.05)

    def wait_for_window_manager(self):
        # A window mapped before the manager runs is adopted later, without the state it asked
        # for (such as staying on top).
        deadline = time.monotonic() + PATIENCE_S
        while "window id" not in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout:
            if time.monotonic() > deadline:
                with open(self.wm_log) as log:
                    raise AssertionError(f"the window manager did not start on {self.env['DISPLAY']}: "
                                         f"{[(p.args[0], p.poll()) for p in self.processes]} {log.read()!r}")
            time.sleep(0.05)

    def start(self, program, *args, env=None):
        p = subprocess.Popen([program, *args], env=dict(self.env, **(env or {})),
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

    def wait_search(self, *criteria):
        """The first visible window that xdotool finds by `criteria`, as soon as there is one."""
        deadline = time.monotonic() + PATIENCE_S
        while time.monotonic() < deadline:
            found = self.search(*criteria)
            if found:
                return found[0]
            time.sleep(0.1)
        raise AssertionError(f"no window {' '.join(criteria)!r} appeared; "
                             f"{[(p.args[0], p.poll()) for p in self.processes]}")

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
