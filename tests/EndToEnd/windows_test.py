"""The Windows program end to end under Wine: the real KRMUpdateProgram.exe in a private Xvfb with
openbox, on the emulated controller of krm-demo (Wine's HID stack reads it from the emulated bus,
as wineserver and its device host start there), driven by xdotool and watched through its
pixels, in English and Japanese; and its single-instance rule, kept by the framework."""
import os
import shutil
import subprocess
import tempfile
import unittest

import screens
from journeys import SHORT, EveryScreen, add_tests
from updater import LANGUAGES, Updater, WindowsProgram, new_session, program_in_own_folder

ARTIFACTS = os.environ["KRM_ARTIFACTS"]
WINE_TEMPLATE = os.environ["KRM_WINE_TEMPLATE"]
PLATFORM_ARGUMENTS = (os.environ["KRM_BIN"], os.environ["KRM_LINUX_BIN"], WINE_TEMPLATE)
WINDOWS_LANGUAGES = ("en", "ja")


class WindowsEveryScreenTest(EveryScreen, unittest.TestCase):
    platform = WindowsProgram(*PLATFORM_ARGUMENTS)
    artifacts = ARTIFACTS


add_tests(WindowsEveryScreenTest, [row for row in LANGUAGES if row[0] in WINDOWS_LANGUAGES], with_fonts=False)


class WindowsSingleInstanceTest(unittest.TestCase):
    def test_a_second_copy_in_the_same_prefix_ends_and_the_first_goes_on(self):
        prefix = tempfile.mkdtemp(prefix="krm-wine-shared-")
        self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
        platform = WindowsProgram(*PLATFORM_ARGUMENTS, prefix=prefix)
        # After the X session has gone, so that nothing of the program is left to draw.
        self.addCleanup(subprocess.run, ["wineserver", "--kill"], env=dict(os.environ, WINEPREFIX=prefix))
        session = new_session(self, ARTIFACTS)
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


if __name__ == "__main__":
    unittest.main()
