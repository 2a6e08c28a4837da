"""A write that has started runs to its end, whatever the display, the session or the keyboard do
meanwhile: the real program on the emulated controller, disturbed in mid-transfer as a desktop
disturbs it, then read back byte for byte."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import screens
from updater import (PROGRAM, RIGHT, SCREEN_PATIENCE_S, TRANSFER_PATIENCE_S, LinuxProgram, Updater, new_session,
                     program_in_own_folder, write_update_files)

PLATFORM = LinuxProgram(os.environ["KRM_BIN"])
ARTIFACTS = os.environ["KRM_ARTIFACTS"]

# A transfer of a few seconds at the controller's pace (it answers a millisecond after each
# report): long enough to be disturbed in the middle of the MAIN image.
MAIN_RECORDS = 2000
USB_RECORDS = 500
LONG = 3000  # per image, for the quit requests: still running when they come
GRAB_S = 4   # longer than the 2 s the worker waits for a record's reply
STOP_S = 3
QUIT_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGQUIT, signal.SIGHUP)

# Another X client that holds the server for a while: every other client's requests wait.
GRAB_SERVER = """
import ctypes, sys, time
xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(xlib.XOpenDisplay(None))
xlib.XGrabServer(display)
xlib.XSync(display, 0)
print("grabbed", flush=True)
time.sleep(float(sys.argv[1]))
xlib.XUngrabServer(display)
xlib.XSync(display, 0)
"""


class AStartedWriteFinishesTest(unittest.TestCase):
    def updating(self, main_records, usb_records):
        """The program in a session of its own, writing to the controller."""
        self.session = new_session(self, ARTIFACTS)
        program = program_in_own_folder(self, PLATFORM)
        write_update_files(PLATFORM, os.path.dirname(program), main_records, usb_records)
        updater = Updater(self.session, PLATFORM, program)
        updater.wait_screen(screens.LANGUAGE)
        updater.press(RIGHT)  # OK
        updater.wait_screen(screens.READY)
        updater.press(RIGHT)  # Start
        updater.wait_screen(screens.UPDATING)
        return updater

    def assert_both_images_whole(self, updater, status):
        self.assertEqual(updater.exit_status(TRANSFER_PATIENCE_S), status)
        result = updater.result()
        self.assertEqual((result["main"], result["usb"], result["errors"]), ("intact", "intact", "0"), result)

    def grab_server(self, seconds):
        grabber = subprocess.Popen([sys.executable, "-c", GRAB_SERVER, str(seconds)], env=self.session.env,
                                   stdout=subprocess.PIPE, text=True)
        self.assertEqual(grabber.stdout.readline().strip(), "grabbed")
        self.assertEqual(grabber.wait(timeout=seconds + SCREEN_PATIENCE_S), 0)

    def test_a_stalled_display_or_a_stopped_process_leaves_the_write_whole(self):
        def stopped(updater, seconds):
            pid = updater.program_pid()
            os.kill(pid, signal.SIGSTOP)
            time.sleep(seconds)
            os.kill(pid, signal.SIGCONT)

        for name, disturb in ((f"the X server held {GRAB_S} s", lambda updater: self.grab_server(GRAB_S)),
                              (f"the process stopped {STOP_S} s", lambda updater: stopped(updater, STOP_S))):
            with self.subTest(disturbance=name):
                updater = self.updating(MAIN_RECORDS, USB_RECORDS)
                disturb(updater)
                updater.wait_screen(screens.COMPLETE, TRANSFER_PATIENCE_S)
                updater.press(RIGHT)  # OK
                self.assert_both_images_whole(updater, 0)

    def test_a_quit_request_in_mid_transfer_waits_for_its_end_and_is_then_carried_out(self):
        for number in QUIT_SIGNALS:
            with self.subTest(signal=signal.Signals(number).name):
                updater = self.updating(LONG, LONG)
                os.kill(updater.program_pid(), number)
                # No button is pressed: the program ends by itself once the write is complete.
                self.assert_both_images_whole(updater, 0)

    def test_a_quit_request_outside_a_transfer_quits_at_once(self):
        for number in QUIT_SIGNALS:
            with self.subTest(signal=signal.Signals(number).name):
                session = new_session(self, ARTIFACTS)
                updater = Updater(session, PLATFORM, program_in_own_folder(self, PLATFORM, LONG))
                updater.wait_screen(screens.LANGUAGE)
                updater.press(RIGHT)
                updater.wait_screen(screens.READY)
                os.kill(updater.program_pid(), number)
                self.assertEqual(updater.exit_status(), 0)
                self.assertEqual(updater.result()["reports"], "0")

    def test_the_display_going_away_in_mid_transfer_leaves_the_write_whole(self):
        updater = self.updating(MAIN_RECORDS, USB_RECORDS)
        xvfb = self.session.processes[0]
        xvfb.terminate()
        xvfb.wait()
        # Without its display the program cannot go on showing anything: it ends, but only once
        # the controller has both images, and says by its status that it did not end normally.
        self.assert_both_images_whole(updater, 1)


class WithoutADisplayTest(unittest.TestCase):
    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"), "needs root for a private network and /tmp")
    def test_without_display_it_ends_with_status_1_even_where_display_0_answers(self):
        # Display :0 in a network and /tmp of its own, so that no other X server is touched; with
        # DISPLAY unset the program must not fall back to it: it may be another person's screen.
        # Outside /tmp, which the private one covers.
        os.makedirs(ARTIFACTS, exist_ok=True)
        folder = tempfile.mkdtemp(prefix="krm-nodisplay-", dir=ARTIFACTS)
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        program = PLATFORM.copy(folder)
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        script = ('mount -t tmpfs tmpfs /tmp || exit 98; Xvfb :0 -nolisten tcp >/dev/null 2>&1 & server=$!; '
                  'for i in $(seq 100); do [ -S /tmp/.X11-unix/X0 ] && break; sleep 0.1; done; '
                  '[ -S /tmp/.X11-unix/X0 ] || exit 99; '
                  f'env -u DISPLAY XDG_RUNTIME_DIR={runtime} timeout {SCREEN_PATIENCE_S} "$0"; '
                  'status=$?; kill $server; exit $status')
        done = subprocess.run(["unshare", "--net", "--mount", "--propagation", "private", "sh", "-c", script,
                               program], capture_output=True, text=True, timeout=3 * SCREEN_PATIENCE_S)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(f"{PROGRAM}: no display found", done.stderr)


if __name__ == "__main__":
    unittest.main()
