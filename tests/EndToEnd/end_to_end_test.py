"""The real updater, end to end: a fresh Xvfb with openbox per test, the program started by
krm-demo on an emulated controller, driven by xdotool and watched through its pixels."""
import os
import unittest

import screens
from journeys import REPORTS_BEFORE_UNPLUG, SHORT, EveryScreen, add_tests
from updater import (LANGUAGES, LEFT, RIGHT, TRANSFER_PATIENCE_S, LinuxProgram, Updater,
                     new_session, program_in_own_folder, title_in)

PLATFORM = LinuxProgram(os.environ["KRM_BIN"])
ARTIFACTS = os.environ["KRM_ARTIFACTS"]

LONG = 3000   # records per image: a transfer that is still running when the test acts


class EndToEndTest(unittest.TestCase):
    def start(self, records, demo_options=()):
        program = program_in_own_folder(self, PLATFORM, records)
        return Updater(self.session, PLATFORM, program, demo_options=demo_options)

    def setUp(self):
        self.session = new_session(self, ARTIFACTS)

    def test_an_update_runs_to_the_end_and_both_images_arrive_whole(self):
        status, result = self.start(SHORT).update_to_the_end()
        self.assertEqual(status, 0)
        self.assertEqual((result["main"], result["usb"], result["errors"]), ("intact", "intact", "0"))

    def test_the_window_title_follows_the_language_of_the_environment(self):
        for language, language_file in (("ja", "japanese.txt"), ("zh_TW:en", "traditional_chinese.txt"),
                                        ("kl_GL", "english.txt")):
            with self.subTest(language=language):
                session = new_session(self, ARTIFACTS)
                updater = Updater(session, PLATFORM, program_in_own_folder(self, PLATFORM, SHORT), language)
                updater.wait_screen(screens.LANGUAGE)
                self.assertEqual(updater.title(), title_in(language_file))

    def test_unplugging_during_the_transfer_ends_in_the_error_screen(self):
        updater = self.start(SHORT, demo_options=("--unplug-at", str(REPORTS_BEFORE_UNPLUG)))
        updater.wait_screen(screens.LANGUAGE)
        updater.press(RIGHT)
        updater.wait_screen(screens.READY)
        updater.press(RIGHT)
        updater.wait_screen(screens.ERROR, TRANSFER_PATIENCE_S)
        updater.press(RIGHT)  # OK
        self.assertEqual(updater.exit_status(), 0)
        result = updater.result()
        self.assertEqual(int(result["reports"]), REPORTS_BEFORE_UNPLUG + 1)
        self.assertEqual(result["main"], "incomplete")

    def test_unplugging_and_plugging_in_on_the_ready_screen(self):
        updater = self.start(SHORT)
        updater.wait_screen(screens.LANGUAGE)
        updater.press(RIGHT)
        updater.wait_screen(screens.READY)
        updater.unplug()
        updater.wait_screen(screens.NOT_CONNECTED)
        updater.plug()
        updater.wait_screen(screens.READY)
        # The controller that came back takes the update.
        updater.press(RIGHT)
        updater.wait_screen(screens.COMPLETE, TRANSFER_PATIENCE_S)
        updater.press(RIGHT)
        self.assertEqual(updater.exit_status(), 0)
        self.assertEqual(updater.result()["usb"], "intact")

    def test_a_screen_that_stops_the_sequence_follows_the_language_screen_and_its_button_quits(self):
        # A controller is plugged in: missing update files stop the sequence on the update-file
        # error (OK), a controller that cannot be opened on the not-connected screen saying why
        # (Close). Nothing reaches the controller either way.
        for name, records, demo_options, screen in (
                ("no update files", None, (), screens.UPDATE_FILE_ERROR),
                ("no permission", SHORT, ("--no-permission",), screens.NOT_CONNECTED_WHY),
                ("in use by another program", SHORT, ("--in-use",), screens.NOT_CONNECTED_WHY)):
            with self.subTest(name):
                self.session = new_session(self, ARTIFACTS)
                updater = self.start(records, demo_options=demo_options)
                updater.wait_screen(screens.LANGUAGE)
                updater.press(RIGHT)
                updater.wait_screen(screen)
                updater.press(RIGHT)  # the only button: it quits
                self.assertEqual(updater.exit_status(), 0)
                self.assertEqual(updater.result()["reports"], "0")

    def test_a_controller_held_by_another_program_is_taken_once_that_program_lets_go(self):
        updater = self.start(SHORT, demo_options=("--in-use",))
        updater.wait_screen(screens.LANGUAGE)
        updater.press(RIGHT)
        updater.wait_screen(screens.NOT_CONNECTED_WHY)
        updater.let_go()
        updater.wait_screen(screens.READY)
        updater.press(RIGHT)  # Start
        updater.wait_screen(screens.COMPLETE, TRANSFER_PATIENCE_S)
        updater.press(RIGHT)  # OK
        self.assertEqual(updater.exit_status(), 0)
        result = updater.result()
        self.assertEqual((result["main"], result["usb"], result["errors"]), ("intact", "intact", "0"))

    def test_the_starting_screen_cancel_quits(self):
        updater = self.start(SHORT)
        updater.wait_screen(screens.LANGUAGE)
        updater.press(LEFT)  # Cancel
        self.assertEqual(updater.exit_status(), 0)

    def updating(self):
        updater = self.start(LONG)
        updater.wait_screen(screens.LANGUAGE)
        updater.press(RIGHT)
        updater.wait_screen(screens.READY)
        updater.press(RIGHT)
        updater.wait_screen(screens.UPDATING)
        return updater

    def test_the_window_manager_close_does_not_cut_a_transfer_short(self):
        # The window offers no close: a half-written controller is worse than a window that
        # stays until the update is over.
        updater = self.updating()
        updater.close_from_window_manager()
        updater.wait_screen(screens.COMPLETE, TRANSFER_PATIENCE_S)
        updater.press(RIGHT)  # OK
        self.assertEqual(updater.exit_status(), 0)
        self.assertEqual(updater.result()["usb"], "intact")


class EveryLanguageTest(EveryScreen, unittest.TestCase):
    """Every screen in each language: a whole update from the not-connected screen on, and the two
    error screens; every screen passed is read, named by its pixels with the window titled in
    that language."""
    platform = PLATFORM
    artifacts = ARTIFACTS


add_tests(EveryLanguageTest, LANGUAGES, with_fonts=True)


if __name__ == "__main__":
    unittest.main()
