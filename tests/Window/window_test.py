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
        window = self.x.wait_window(TITLE)
        self.x.run("xdotool", "windowminimize", "--sync", window)
        second = self.start()
        self.assertEqual(second.wait(timeout=20), 0)
        self.assertIsNone(first.poll())
        self.assertEqual(len(self.x.windows(TITLE)), 1)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.x.run("xdotool", "getactivewindow").stdout.strip() != window:
            time.sleep(0.1)
        self.assertEqual(self.x.run("xdotool", "getactivewindow").stdout.strip(), window)

    def test_a_killed_copy_does_not_block_the_next_start(self):
        first = self.start()
        self.x.wait_window(TITLE)
        first.send_signal(signal.SIGKILL)
        first.wait()
        self.start()
        self.x.wait_window(TITLE)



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
