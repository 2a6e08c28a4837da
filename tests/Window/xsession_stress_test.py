"""X sessions started by the hundred, several at once as parallel suites start them, while other
processes of the machine take and free display numbers and visit displays, as the X servers and
clients of other containers on a shared network do: every session comes up, and its clients
reach the server it started."""
import glob
import random
import socket
import sys
import threading
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

from xsession import (FIRST_DISPLAY, TOKEN_PROPERTY, SessionDidNotStart, XSession, abstract_address, listening_process,
                      set_root_property)

STARTS = 200
PARALLEL = 8
SQUATTED_DISPLAYS = 40  # from the first display a session tries: where sessions start
SQUAT_S = 0.01  # how long a display number is held by another process, each time
SQUAT_SEED = 1  # the same numbers taken in the same order each run, as far as timing allows
VISIT_INTERVAL_S = 0.01
VISITOR_PROPERTY = "KRM_TEST_VISITOR"


def listener_of(number):
    """The process that listens on display `number`'s abstract socket."""
    with socket.socket(socket.AF_UNIX) as s:
        s.connect(abstract_address(number))
        return listening_process(s)


def our_servers():
    """(display number, process) of each X server that this process started and that still runs:
    the only servers this test may disturb, as other engineers' sessions share the machine."""
    for children in glob.glob("/proc/self/task/*/children"):  # each thread's, as threads start sessions
        try:
            with open(children) as f:
                pids = f.read().split()
        except OSError:
            continue  # a thread that ended
        for pid in pids:
            try:
                with open(f"/proc/{pid}/cmdline") as f:
                    command = f.read().split("\0")
            except OSError:
                continue  # a process that ended
            if command[0] == "Xvfb":
                yield int(command[1].lstrip(":")), int(pid)


def squat(stop, rng):
    """Takes display numbers that sessions are about to try and frees them again, as X servers
    of other containers that come and go do."""
    while not stop.is_set():
        with socket.socket(socket.AF_UNIX) as s:
            try:
                s.bind(abstract_address(rng.randrange(FIRST_DISPLAY, FIRST_DISPLAY + SQUATTED_DISPLAYS)))
                s.listen()
            except OSError:
                continue  # a server holds that number
            stop.wait(SQUAT_S)


def visit(stop):
    """Connects to the sessions' servers, changes a property and leaves, as any client of the
    machine that looks at a display does; most visits fall in some session's start."""
    while not stop.wait(VISIT_INTERVAL_S):
        for number, pid in list(our_servers()):
            try:
                set_root_property(number, pid, VISITOR_PROPERTY, "visited")
            except (OSError, SessionDidNotStart):
                pass  # a server that is not up yet, or no longer


def start_one(_):
    """What went wrong with one session, or None; and how many times it was started again."""
    try:
        session = XSession()
    except AssertionError as e:
        return str(e), 0
    try:
        xvfb = session.processes[0]
        if listener_of(session.number) != xvfb.pid:
            return f"the display :{session.number} is not served by the session's Xvfb {xvfb.pid}", 0
        token = session.run("xprop", "-root", TOKEN_PROPERTY).stdout
        if f'"{session.token}"' not in token:
            return f"the clients of :{session.number} reach a server without the session's token: {token!r}", 0
        if "window id" not in session.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout:
            return f"no window manager runs on :{session.number}", 0
        return None, len(session.failed_starts)
    finally:
        session.close()


class XSessionStressTest(unittest.TestCase):
    def test_every_session_comes_up_on_a_server_of_its_own(self):
        stop = threading.Event()
        disturbers = [threading.Thread(target=squat, args=(stop, random.Random(SQUAT_SEED))),
                      threading.Thread(target=visit, args=(stop,))]
        began = time.monotonic()
        for d in disturbers:
            d.start()
        try:
            with ThreadPoolExecutor(PARALLEL) as pool:
                outcomes = list(pool.map(start_one, range(STARTS)))
        finally:
            stop.set()
            for d in disturbers:
                d.join()
        failures = [failure for failure, _ in outcomes if failure]
        restarts = sum(count for _, count in outcomes)
        print(f"{STARTS} sessions, {PARALLEL} at a time: {len(failures)} failed, {restarts} started again, "
              f"in {time.monotonic() - began:.0f} s", file=sys.stderr)
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main()
