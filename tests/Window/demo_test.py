"""Demo firmware stays away from a real controller: the README's first command, scripts/run.sh,
runs the program in a folder of its own beside the demo files, leaves none beside the built
program (where a real controller's files go), and mkupd writes over an update file only when
told to. The command runs on the repository's own build folder, as the README runs it."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from launch import OK, PROGRAM, end, wait_screen
import screens  # noqa: E402 (found through launch)
from updater import BUTTONS_ACT_AFTER_S  # noqa: E402 (found through launch)
from xsession import XSession

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.path.normpath(os.environ["KRM_BUILD"])
BIN = os.path.join(SOURCE, "build", "bin")       # where the README's real controller's files go
DEMO = os.path.join(SOURCE, "build", "demo")     # the demo's own folder
MKUPD = os.environ["KRM_MKUPD"]
DEMO_MARKER = b"KRM UPDATER DEMO FIRMWARE - NOT FOR A REAL CONTROLLER"
DEMO_FILES = ("KMA5MAIN.UPD", "KMA5USB.UPD")
COMMAND_PATIENCE_S = 60  # a safety net for a command that does not end, not a timing check


def update_files(folder):
    return sorted(name for name in os.listdir(folder) if name.upper().endswith(".UPD"))


def carries_marker(path):
    with open(path, "rb") as f:
        return DEMO_MARKER in f.read()


def mkupd(folder, *options):
    return subprocess.run([MKUPD, *options, folder, "1", "102", "30", "30"], capture_output=True, text=True)


class DemoCommandTest(unittest.TestCase):
    def setUp(self):
        if BUILD != os.path.join(SOURCE, "build"):
            self.skipTest("scripts/run.sh builds and runs the folder build/; this is another build folder")

    def test_the_demo_runs_in_its_own_folder_and_leaves_none_beside_the_built_program(self):
        # Demo files as earlier versions of the command left them beside the built program.
        self.assertEqual(mkupd(BIN, "--demo", "--replace").returncode, 0)
        session = XSession()
        self.addCleanup(session.close)
        env = dict(session.env, LANGUAGE="en")
        for run in ("the first run", "a later run"):
            with self.subTest(run):
                command = session.start("bash", os.path.join(SOURCE, "scripts", "run.sh"), env=env, cwd=session.home)
                window = session.wait_search("--classname", PROGRAM)
                pid = int(session.run("xdotool", "getwindowpid", window).stdout)
                self.addCleanup(end, pid)
                self.assertEqual(os.readlink(f"/proc/{pid}/exe"), os.path.join(DEMO, PROGRAM))
                self.assertEqual(update_files(DEMO), sorted(DEMO_FILES))
                self.assertTrue(all(carries_marker(os.path.join(DEMO, name)) for name in DEMO_FILES))
                self.assertEqual(update_files(BIN), [])
                # The program there found the demo files and the emulated controller.
                ok_caption = wait_screen(session, window, {screens.LANGUAGE}).caption(screens.RIGHT_BUTTON)
                time.sleep(BUTTONS_ACT_AFTER_S)
                session.run("xdotool", "mousemove", "--window", window, str(OK[0]), str(OK[1]), "click", "1")
                self.assertEqual(wait_screen(session, window, {screens.READY, screens.UPDATE_FILE_ERROR},
                                             ok_caption).screen(ok_caption), screens.READY)
                end(pid)
                self.assertEqual(command.wait(timeout=COMMAND_PATIENCE_S), 0)

        # Started by hand from build/bin, the program finds no update file.
        program = session.start(os.path.join(BIN, PROGRAM), env=env, cwd=session.home)
        self.addCleanup(end, program.pid)
        window = session.wait_search("--classname", PROGRAM)
        ok_caption = wait_screen(session, window, {screens.LANGUAGE}).caption(screens.RIGHT_BUTTON)
        time.sleep(BUTTONS_ACT_AFTER_S)
        session.run("xdotool", "mousemove", "--window", window, str(OK[0]), str(OK[1]), "click", "1")
        self.assertEqual(wait_screen(session, window, {screens.NOT_CONNECTED, screens.UPDATE_FILE_ERROR},
                                     ok_caption).screen(ok_caption), screens.UPDATE_FILE_ERROR)


class MkupdTest(unittest.TestCase):
    def test_it_writes_over_an_update_file_only_when_told_to(self):
        cases = [
            # what, the existing file's bytes (None: none), options, written?
            ("into an empty folder", None, (), True),
            ("over a controller's file", b"firmware of a real controller", (), False),
            ("over a controller's file, told to", b"firmware of a real controller", ("--replace",), True),
            ("a demo file over a controller's file", b"firmware of a real controller", ("--demo",), False),
        ]
        for what, existing, options, written in cases:
            with self.subTest(what):
                folder = tempfile.mkdtemp(prefix="krm-mkupd-")
                self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
                main = os.path.join(folder, DEMO_FILES[0])
                if existing is not None:
                    with open(main, "wb") as f:
                        f.write(existing)
                result = mkupd(folder, *options)
                self.assertEqual(result.returncode, 0 if written else 1, result.stderr)
                with open(main, "rb") as f:
                    kept = f.read() == existing
                self.assertEqual(kept, not written)
                if not written:
                    self.assertIn(f"{main} is there already", result.stderr)
                    self.assertEqual(update_files(folder), [DEMO_FILES[0]], "nothing else written either")


if __name__ == "__main__":
    unittest.main()
