"""The Windows program end to end under Wine: the real KRMUpdateProgram.exe in a private Xvfb with
openbox, on the emulated controller of krm-demo (Wine's HID stack reads it from the emulated bus,
as wineserver and its device host start there), driven by xdotool and watched through its
pixels, in English and Japanese; its single-instance rule, one per user that no other program
can take; and a write that the session's end waits for."""
import os
import shutil
import subprocess
import tempfile
import unittest

import screens
from journeys import SHORT, EveryScreen, add_tests
from updater import (LANGUAGES, PROGRAM, RIGHT, SCREEN_PATIENCE_S, TRANSFER_PATIENCE_S, Updater, WindowsProgram,
                     new_session, program_in_own_folder, write_update_files)

ARTIFACTS = os.environ["KRM_ARTIFACTS"]
WINE_TEMPLATE = os.environ["KRM_WINE_TEMPLATE"]
PLATFORM_ARGUMENTS = (os.environ["KRM_BIN"], os.environ["KRM_LINUX_BIN"], WINE_TEMPLATE)
WINDOWS_LANGUAGES = ("en", "ja")
NAME_SQUATTER = os.environ["KRM_NAME_SQUATTER"]
# The single-instance rule's mutex, and the framework's older one that anyone could take.
RULE_NAME = f"Local\\{PROGRAM}-{{SID}}"
FRAMEWORK_LOCK = f"Global\\juceAppLock_{PROGRAM}"
# A write of several seconds at the controller's pace: still running when the session is asked to end.
LONG = 3000


class WindowsEveryScreenTest(EveryScreen, unittest.TestCase):
    platform = WindowsProgram(*PLATFORM_ARGUMENTS)
    artifacts = ARTIFACTS


add_tests(WindowsEveryScreenTest, [row for row in LANGUAGES if row[0] in WINDOWS_LANGUAGES], with_fonts=False)


class SharedPrefix:
    """Programs of one Windows: every one started in the prefix of the test."""

    def share_prefix(self):
        self.prefix = tempfile.mkdtemp(prefix="krm-wine-shared-")
        self.addCleanup(shutil.rmtree, self.prefix, ignore_errors=True)
        self.platform = WindowsProgram(*PLATFORM_ARGUMENTS, prefix=self.prefix)
        # After the X session has gone, so that nothing of the program is left to draw.
        self.addCleanup(subprocess.run, ["wineserver", "--kill"], env=dict(os.environ, WINEPREFIX=self.prefix))
        self.session = new_session(self, ARTIFACTS)
        return self.platform, self.session

    def wine(self, *command):
        """A Wine command of this Windows, such as wineboot, and its exit status."""
        env = dict(self.session.env, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=")
        return subprocess.run(command, env=env, capture_output=True, timeout=SCREEN_PATIENCE_S).returncode

    def squat(self, name, rule):
        """Another program that holds the mutex `name` with the access rule `rule` (SDDL) until
        the end of the test; {SID} stands for the user's SID in both."""
        squatter = subprocess.Popen([WindowsProgram.WINE_RUN, WINE_TEMPLATE, NAME_SQUATTER, name, rule],
                                    env=dict(self.session.env, KRM_WINE_PREFIX=self.prefix), stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, text=True)

        def let_go():
            squatter.stdin.close()
            squatter.wait(timeout=SCREEN_PATIENCE_S)
            squatter.stdout.close()
        self.addCleanup(let_go)
        # Its line, or the end of its output when it could not take the name (its reason on stderr).
        self.assertEqual(squatter.stdout.readline().strip(), "held")


class WindowsSingleInstanceTest(SharedPrefix, unittest.TestCase):
    def test_a_second_copy_in_the_same_prefix_ends_and_the_first_goes_on(self):
        platform, session = self.share_prefix()
        program = program_in_own_folder(self, platform, SHORT)
        first = Updater(session, platform, program)
        first.wait_screen(screens.LANGUAGE)
        # The second copy hands its start to the first through the framework's message window
        # and ends; the first brings its window to the top (of the windows Wine knows: Wine 8
        # passes no activation on to the window manager, so that part cannot be seen from X).
        second = session.start(*platform.run_command(program), env=platform.environment("en"))
        status = second.wait(timeout=platform.START_PATIENCE_S)
        self.assertEqual(status, 0, second.stderr.read().decode(errors="replace"))
        self.assertIsNone(first.demo.poll())
        self.assertEqual(session.search("--classname", platform.WINDOW_CLASS), [first.window])

        # The first copy goes on as before.
        status, result = first.update_to_the_end()
        self.assertEqual(status, 0)
        self.assertEqual(result["usb"], "intact")

    def test_the_frameworks_lock_held_by_another_program_does_not_stop_it(self):
        platform, session = self.share_prefix()
        self.squat(FRAMEWORK_LOCK, "D:(A;;GA;;;WD)")
        updater = Updater(session, platform, program_in_own_folder(self, platform, SHORT))
        updater.wait_screen(screens.LANGUAGE)

    def test_its_name_taken_by_an_object_not_the_users_own_stops_it_with_a_message(self):
        platform, session = self.share_prefix()
        # Owned by everyone and open to everyone: not of this user's making.
        self.squat(RULE_NAME, "O:WDD:(A;;GA;;;WD)")
        program = session.start(*platform.run_command(program_in_own_folder(self, platform, SHORT)),
                                env=platform.environment("en"))
        # The message box, titled with the program's name, is all it shows; its text went to
        # standard error first. Read without waiting for the end: Wine's own processes that the
        # program started keep its standard error open.
        box = session.wait_search("--classname", platform.WINDOW_CLASS, patience_s=platform.START_PATIENCE_S)
        self.assertEqual(session.run("xdotool", "getwindowname", box).stdout.strip(), PROGRAM)
        os.set_blocking(program.stderr.fileno(), False)
        self.assertIn(f"{PROGRAM}: not started: it keeps to one running copy per user through the mutex "
                      f"Local\\{PROGRAM}-S-1-", (program.stderr.read() or b"").decode(errors="replace"))
        # The user closes the box, and the program ends, saying by its status that it did not start.
        session.run("xdotool", "windowactivate", "--sync", box)
        session.run("xdotool", "key", "Return")
        self.assertEqual(program.wait(timeout=SCREEN_PATIENCE_S), 1)


class WindowsSessionEndTest(SharedPrefix, unittest.TestCase):
    """The session's end (logoff, shutdown, restart), as wineboot asks for it: each program's
    windows are asked whether the session may end, and it ends only if all agree."""

    def test_during_a_write_the_session_may_not_end_and_the_program_ends_once_the_write_is_whole(self):
        platform, session = self.share_prefix()
        program = program_in_own_folder(self, platform)
        write_update_files(platform, os.path.dirname(program), LONG)
        updater = Updater(session, platform, program)
        updater.wait_screen(screens.LANGUAGE)
        updater.press(RIGHT)  # OK
        updater.wait_screen(screens.READY)
        updater.press(RIGHT)  # Start
        updater.wait_screen(screens.UPDATING)
        self.assertNotEqual(self.wine("wineboot", "--end-session"), 0)  # refused
        # No button is pressed: the program ends by itself once the write is complete.
        self.assertEqual(updater.exit_status(TRANSFER_PATIENCE_S), 0)
        result = updater.result()
        self.assertEqual((result["main"], result["usb"], result["errors"]), ("intact", "intact", "0"), result)

    def test_outside_a_write_the_session_ends_and_the_program_with_it(self):
        platform, session = self.share_prefix()
        updater = Updater(session, platform, program_in_own_folder(self, platform, SHORT))
        updater.wait_screen(screens.LANGUAGE)
        updater.press(RIGHT)  # OK
        updater.wait_screen(screens.READY)
        self.assertEqual(self.wine("wineboot", "--end-session"), 0)
        # It agreed to the end: Windows then ends the process as soon as it has heard of it
        # (WM_ENDSESSION), whatever its status.
        updater.exit_status()
        self.assertEqual(updater.result()["reports"], "0")


if __name__ == "__main__":
    unittest.main()
