"""Every screen of the updater in one language, the way people meet them: a whole update from the
not-connected screen on, and the two error screens. Shared by the tests of the Linux and of the
Windows program: a test class mixes in EveryScreen and names the program (`platform`) and where
screenshots of failures go (`artifacts`)."""
import os

import screens
from updater import FONTS, RIGHT, SCREEN_PATIENCE_S, TRANSFER_PATIENCE_S, Updater, new_session, program_in_own_folder, title_in

SHORT = 300   # records per image: a transfer of a second or two
READABLE = 1000  # records per image: a transfer long enough to read its screen, a few seconds
REPORTS_BEFORE_UNPLUG = 100  # well inside the MAIN image


class EveryScreen:
    platform = None
    artifacts = None

    def start(self, session, language_file, language, records, demo_options=()):
        """The updater in `language`, its folder, and a function that waits for a screen and
        reads it: named by its pixels, with the window titled in that language."""
        program = program_in_own_folder(self, self.platform, records)
        updater = Updater(session, self.platform, program, language, demo_options)
        title = title_in(language_file)

        def read(screen, patience_s=SCREEN_PATIENCE_S):
            updater.wait_screen(screen, patience_s)
            self.assertEqual(updater.title(), title, screen)
        return updater, os.path.dirname(program), read

    def whole_update(self, language, language_file, font=None):
        """`font`: the files of the program's own font for the language ({} is the weight), for a
        program that brings its fonts."""
        updater, folder, read = self.start(new_session(self, self.artifacts), language_file, language, READABLE,
                                           ("--unplugged",))
        read(screens.LANGUAGE)
        updater.press(RIGHT)  # OK
        read(screens.NOT_CONNECTED)
        updater.plug()
        read(screens.READY)
        if font:
            # Its heading and buttons are bold, its body regular: each weight drawn from its own
            # face, of the language's font, in the program's own font folder.
            self.assertEqual(updater.open_fonts(),
                             sorted(os.path.join(folder, FONTS, font.format(weight)) for weight in ("Regular", "Bold")))
        updater.press(RIGHT)  # Start
        read(screens.UPDATING)
        read(screens.COMPLETE, TRANSFER_PATIENCE_S)
        updater.press(RIGHT)  # OK
        self.assertEqual(updater.exit_status(), 0)
        result = updater.result()
        self.assertEqual((result["main"], result["usb"], result["errors"]), ("intact", "intact", "0"))

    def error_screens(self, language, language_file):
        """A missing update file, then an unplug during the transfer."""
        # One session: the second program starts after the first has ended.
        session = new_session(self, self.artifacts)
        updater, _, read = self.start(session, language_file, language, None)
        read(screens.LANGUAGE)
        updater.press(RIGHT)
        read(screens.UPDATE_FILE_ERROR)
        updater.press(RIGHT)  # OK
        self.assertEqual(updater.exit_status(), 0)
        self.assertEqual(updater.result()["reports"], "0")

        updater, _, read = self.start(session, language_file, language, SHORT, ("--unplug-at", str(REPORTS_BEFORE_UNPLUG)))
        read(screens.LANGUAGE)
        updater.press(RIGHT)
        read(screens.READY)
        updater.press(RIGHT)
        read(screens.ERROR, TRANSFER_PATIENCE_S)
        updater.press(RIGHT)  # OK
        self.assertEqual(updater.exit_status(), 0)
        result = updater.result()
        self.assertEqual((int(result["reports"]), result["main"]), (REPORTS_BEFORE_UNPLUG + 1, "incomplete"))


def add_tests(test_class, languages, with_fonts):
    """One test of each kind per language of `languages` (LANGUAGES' rows), so that each fails,
    and keeps its screenshot, on its own. `with_fonts`: check the program's own fonts."""
    for language, language_file, font in languages:
        setattr(test_class, f"test_a_whole_update_in_{language}",
                lambda self, language=language, language_file=language_file, font=font if with_fonts else None:
                self.whole_update(language, language_file, font))
        setattr(test_class, f"test_the_error_screens_in_{language}",
                lambda self, language=language, language_file=language_file: self.error_screens(language, language_file))
