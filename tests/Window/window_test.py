import os
import signal
import subprocess
import tempfile
import time
import unittest

from xsession import XSession

UPDATER = os.environ["KRM_UPDATER"]
TITLE = "Updater Program"
MWM_FUNC_MOVE = 0x4


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.x = XSession()
        self.addCleanup(self.x.close)

    def start(self):
        return self.x.start(UPDATER, env={"LANGUAGE": "en"})

    def test_window_is_406_by_156_centred_on_top_and_fixed_in_size(self):
        self.start()
        window = self.x.wait_window(TITLE)
        self.assertEqual(self.x.geometry(window), (406, 156))
        self.assertIn("_NET_WM_STATE_ABOVE", self.x.wait_prop(window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"))
        screen_w, screen_h = XSession.SCREEN
        self.assertIn(f"user specified location: {(screen_w - 406) // 2}, {(screen_h - 156) // 2}",
                      self.x.prop(window, "WM_NORMAL_HINTS"))
        # The window asks the window manager for moving only: no resizing, minimising,
        # maximising or closing from the title bar.
        functions = int(self.x.prop(window, "_MOTIF_WM_HINTS").split("=")[1].split(",")[1], 16)
        self.assertEqual(functions & ~MWM_FUNC_MOVE, 0)
        actions = self.x.prop(window, "_NET_WM_ALLOWED_ACTIONS")
        self.assertNotIn("_NET_WM_ACTION_RESIZE", actions)
        self.assertNotIn("_NET_WM_ACTION_MAXIMIZE", actions)

    def test_second_start_ends_quietly_and_raises_the_first(self):
        first = self.start()
        self.second_start_raises(first, self.x.wait_window(TITLE))

    def test_after_a_copy_quit_or_was_killed_the_next_is_still_raised_by_a_second_start(self):
        # The copy that ended left its socket behind (a kill) or should have removed it (a
        # quit); either way the next copy must take it over and hear a second start.
        for ending in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(ending=ending.name):
                earlier = self.start()
                self.x.wait_window(TITLE)
                earlier.send_signal(ending)
                earlier.wait(timeout=20)
                first = self.start()
                self.second_start_raises(first, self.x.wait_window(TITLE))
                first.terminate()
                first.wait(timeout=20)

    def second_start_raises(self, first, window):
        self.x.run("xdotool", "windowminimize", "--sync", window)
        second = self.start()
        self.assertEqual(second.wait(timeout=20), 0)
        self.assertIsNone(first.poll())
        self.assertEqual(len(self.x.windows(TITLE)), 1)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.x.run("xdotool", "getactivewindow").stdout.strip() != window:
            time.sleep(0.1)
        self.assertEqual(self.x.run("xdotool", "getactivewindow").stdout.strip(), window)


class NoDisplayTest(unittest.TestCase):
    def test_without_a_display_it_says_so_and_fails(self):
        # A display number no server listens on: the framework would try :0 if DISPLAY were
        # unset, and a test machine may well have one there.
        env = dict(os.environ, DISPLAY=":4093")
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            env["XDG_RUNTIME_DIR"] = runtime
            result = subprocess.run([UPDATER], env=env, capture_output=True, text=True, timeout=30)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("display", result.stderr.lower())


if __name__ == "__main__":
    unittest.main()
