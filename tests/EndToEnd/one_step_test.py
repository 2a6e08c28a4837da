"""One press, one step, by mouse and by keyboard, on the real program: a fresh Xvfb with
openbox per test, the program started by krm-demo on an emulated controller, driven with real
X events by xdotool."""
import os
import time
import unittest

import screens
from updater import (LEFT, RIGHT, SCREEN_PATIENCE_S, TRANSFER_PATIENCE_S, LinuxProgram, Updater, new_session,
                     program_in_own_folder)

PLATFORM = LinuxProgram(os.environ["KRM_BIN"])
ARTIFACTS = os.environ["KRM_ARTIFACTS"]

RECORDS = 300  # per image: a transfer of a second or two
LONG = 3000    # per image: a transfer still running while keys are pressed
CLEAN_REPORTS = 2 * (1 + RECORDS)  # CMD_BEGIN and every record of both images, each once
SETTLE_S = 1.0  # long enough for a press that would act to have acted
HOLD_S = 1.0    # well past the double-click time
ENGLISH_TITLE = "Updater Program"


class OnePressOneStepTest(unittest.TestCase):
    def start(self, records=RECORDS, demo_options=()):
        session = new_session(self, ARTIFACTS)
        return Updater(session, PLATFORM, program_in_own_folder(self, PLATFORM, records), demo_options=demo_options)

    def assert_stays(self, updater, screen):
        time.sleep(SETTLE_S)
        updater.wait_screen(screen)

    def assert_quits_having_sent_nothing(self, updater):
        self.assertEqual(updater.exit_status(), 0)
        self.assertEqual(updater.result()["reports"], "0")

    def assert_one_whole_update(self, updater):
        self.assertEqual(updater.exit_status(), 0)
        result = updater.result()
        self.assertEqual((result["reports"], result["main"], result["usb"], result["errors"]),
                         (str(CLEAN_REPORTS), "intact", "intact", "0"))

    def test_one_gesture_on_ok_stops_at_the_ready_screen_and_start_then_runs_one_update(self):
        # A double-click's second click lands on Start, which stands where OK stood; so may a
        # second press held until Start would act, the desktop's repeats of a Return held past
        # its delay, and the clicks of an impatient hand. None of them may press Start; Start
        # pressed on its own afterwards runs exactly one whole update.
        for name, gesture in (("double-click", lambda updater: updater.press(RIGHT, clicks=2)),
                              ("second press held", lambda updater: updater.click_then_hold(RIGHT, HOLD_S)),
                              ("Return held 0.8 s", lambda updater: updater.hold_key("Return", 0.8)),
                              ("five clicks 120 ms apart", lambda updater: updater.click_burst(RIGHT, 5, 0.12))):
            with self.subTest(gesture=name):
                updater = self.start()
                updater.wait_screen(screens.LANGUAGE)
                gesture(updater)
                updater.wait_screen(screens.READY)
                self.assert_stays(updater, screens.READY)
                updater.press(RIGHT)  # Start
                updater.wait_screen(screens.COMPLETE, TRANSFER_PATIENCE_S)
                updater.press(RIGHT)  # OK
                self.assert_one_whole_update(updater)

    def test_return_twice_on_start_runs_exactly_one_transfer(self):
        # Both presses reach the program before it handles the first.
        updater = self.start()
        updater.wait_screen(screens.LANGUAGE)
        updater.press(RIGHT)
        updater.wait_screen(screens.READY)
        updater.keys("Return", "Return")
        updater.wait_screen(screens.COMPLETE, TRANSFER_PATIENCE_S)
        self.assert_stays(updater, screens.COMPLETE)
        updater.press(RIGHT)  # OK
        self.assert_one_whole_update(updater)

    def test_the_keyboard_alone_runs_an_update_and_does_nothing_during_the_transfer(self):
        updater = self.start(LONG)
        updater.wait_screen(screens.LANGUAGE)
        updater.keys("Return")  # OK
        updater.wait_screen(screens.READY)
        updater.keys("Return")  # Start
        updater.wait_screen(screens.UPDATING)
        updater.keys("Escape", "Return", "space", "Tab", "Return")
        updater.wait_screen(screens.UPDATING)
        updater.wait_screen(screens.COMPLETE, TRANSFER_PATIENCE_S)
        updater.keys("Return")  # OK
        self.assertEqual(updater.exit_status(), 0)
        result = updater.result()
        self.assertEqual((result["main"], result["usb"], result["errors"]), ("intact", "intact", "0"))

    def test_escape_acts_as_the_left_button_where_there_is_one(self):
        for name, demo_options, presses, screen, quits in (
                ("language", (), (), screens.LANGUAGE, True),  # Cancel
                ("ready", (), (RIGHT,), screens.READY, True),  # Close
                ("not connected", ("--unplugged",), (RIGHT,), screens.NOT_CONNECTED, False)):  # Close on the right
            with self.subTest(screen=name):
                updater = self.start(demo_options=demo_options)
                updater.wait_screen(screens.LANGUAGE)
                for place in presses:
                    updater.press(place)
                updater.wait_screen(screen)
                updater.keys("Escape")
                if not quits:
                    self.assert_stays(updater, screen)
                    updater.keys("Return")  # the right-slot button has the focus
                self.assert_quits_having_sent_nothing(updater)

    def test_the_focus_is_not_drawn(self):
        updater = self.start()
        updater.wait_screen(screens.LANGUAGE)
        updater.press(RIGHT)
        updater.wait_screen(screens.READY)
        updater.wait_for_the_buttons()
        on_start = updater.frame()
        updater.keys("shift+Tab")  # from Start to Close
        time.sleep(SETTLE_S)
        on_close = updater.frame()
        self.assertIsNotNone(on_start)
        self.assertEqual(on_close.rgb, on_start.rgb)
        # The focus did move: Return now closes.
        updater.keys("Return")
        self.assert_quits_having_sent_nothing(updater)

    def test_the_language_list_never_takes_the_keyboard(self):
        updater = self.start()
        updater.wait_screen(screens.LANGUAGE)
        # Were the list ever focused, the arrows would pick another language.
        updater.keys("shift+Tab", "Down", "Down", "Tab", "Down", "shift+Tab", "shift+Tab", "Up")
        updater.press(RIGHT)  # OK
        updater.wait_screen(screens.READY)
        self.assertEqual(updater.title(), ENGLISH_TITLE)


if __name__ == "__main__":
    unittest.main()
