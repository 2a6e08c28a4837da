"""The real updater on an emulated controller in a private X session: start it through krm-demo,
see its screens, press its buttons, read what the controller received."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Window"))
from xsession import XSession  # noqa: E402
import screens  # noqa: E402

PROGRAM = "KRMUpdateProgram"
FONTS = "fonts"  # the program's font folder, beside it
# Safety nets for a run that goes wrong, never timing checks: starting and one screen change,
# and a whole transfer on a slow, busy machine.
SCREEN_PATIENCE_S = 20
TRANSFER_PATIENCE_S = 180
LOOK_INTERVAL_S = 0.1
# A screen's buttons act only once the screen has been on show for the desktop's double-click
# time (the framework's: 400 ms); a press waits that long, and a little more, after its screen
# was first seen.
BUTTONS_ACT_AFTER_S = 0.4 + 0.2
# Places to click inside the client area: the middle of each button slot.
RIGHT = (336, 126)
LEFT = (226, 126)

MODEL = 1       # KRM-A5
VERSION = 102   # shown as 1.02

LANGUAGE_FILES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "App", "Binary")
# Every language of the program, as the environment names it, with its language file and the
# files of its font in the program's font folder ({} is the weight, Regular or Bold).
LATIN_FONT = "LiberationSans-{}.ttf"
LANGUAGES = (
    ("en", "english.txt", LATIN_FONT), ("fr", "french.txt", LATIN_FONT), ("de", "german.txt", LATIN_FONT),
    ("es", "spanish.txt", LATIN_FONT), ("it", "italian.txt", LATIN_FONT), ("nl", "dutch.txt", LATIN_FONT),
    ("ru", "russian.txt", LATIN_FONT), ("pt", "portuguese.txt", LATIN_FONT),
    ("zh_CN", "simplified_chinese.txt", "NotoSansCJKsc-{}.otf"),
    ("zh_TW", "traditional_chinese.txt", "NotoSansCJKtc-{}.otf"),
    ("ko", "korean.txt", "NotoSansCJKkr-{}.otf"), ("ja", "japanese.txt", "NotoSansCJKjp-{}.otf"),
)
# The endings of the files the framework takes fonts from.
FONT_FILE_ENDINGS = (".ttf", ".otf", ".ttc", ".pfb", ".pcf")
TITLE_INDEX = 5  # the window title's place in a language file's text list


def title_in(language_file):
    with open(os.path.join(LANGUAGE_FILES, language_file), encoding="utf-8-sig") as f:
        texts = f.read().split(":STR", 1)[1]
    return re.findall(r'^"(.*)"\r?$', texts, re.M)[TITLE_INDEX]


def copy_with_fonts(bin_dir, program, folder):
    """A copy of `program` of `bin_dir` and its fonts in `folder`: it takes its fonts, as its
    update files, from the folder of its executable."""
    shutil.copytree(os.path.join(bin_dir, FONTS), os.path.join(folder, FONTS))
    return shutil.copy(os.path.join(bin_dir, program), folder)


class LinuxProgram:
    """The Linux program of the build folder's bin/, beside krm-demo and mkupd."""
    WINDOW_CLASS = PROGRAM

    def __init__(self, bin_dir):
        self.bin_dir = bin_dir
        self.tools_dir = bin_dir

    def copy(self, folder):
        return copy_with_fonts(self.bin_dir, PROGRAM, folder)

    START_PATIENCE_S = SCREEN_PATIENCE_S

    def demo_arguments(self, program):
        """What krm-demo gets after the test's own options to start `program`, whose folder
        holds the update files that krm-demo takes the model from and compares what arrives with."""
        return [program]

    def environment(self, language):
        """The environment that names `language` (a language list such as "zh_TW:en") to the
        program."""
        return {"LANGUAGE": language, "LC_ALL": "", "LC_MESSAGES": "", "LANG": "C.UTF-8"}


class WindowsProgram:
    """The Windows program of the Windows build folder's bin/, run under Wine (one prefix per
    run, copied from `wine_template`) by the Linux build's krm-demo in `tools_dir`."""
    # Wine names a program's windows after its file. It leaves the frame of a window with a
    # title bar to the window manager (the prefix's X11 driver settings, wine-prefix.sh), so the
    # program's X window is its client area, as on Linux.
    WINDOW_CLASS = "krmupdateprogram.exe"
    WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows", "wine-run.sh")
    # The display language of Windows under Wine is the one of the Unix locale that Wine starts
    # in; the prefix template comes with these locales (wine-prefix.sh).
    LOCALES = {"en": "en_US", "fr": "fr_FR", "de": "de_DE", "es": "es_ES", "it": "it_IT", "nl": "nl_NL",
               "ru": "ru_RU", "pt": "pt_PT", "ko": "ko_KR", "ja": "ja_JP"}

    def __init__(self, bin_dir, tools_dir, wine_template, prefix=None):
        """`prefix`: a folder for one Wine prefix that every program started shares (see
        wine-run.sh); without it each has its own."""
        self.bin_dir = bin_dir
        self.tools_dir = tools_dir
        self.wine_template = wine_template
        self.prefix = prefix

    def copy(self, folder):
        return copy_with_fonts(self.bin_dir, PROGRAM + ".exe", folder)

    # Wine sets up a prefix for the program first: a start takes far longer than on Linux.
    START_PATIENCE_S = 90

    def demo_arguments(self, program):
        # krm-demo starts wine-run.sh: the update files are beside the program it runs.
        return ["--update-folder", os.path.dirname(program), *self.run_command(program)]

    def environment(self, language):
        """The environment that names `language` ("ja", or with its country "zh_TW") to Windows:
        the user's one display language."""
        locale = self.LOCALES.get(language, language)
        environment = {"LC_ALL": f"{locale}.UTF-8", "LOCPATH": self.wine_template + LOCALES_BESIDE_TEMPLATE}
        if self.prefix:
            environment["KRM_WINE_PREFIX"] = self.prefix
        return environment

    def run_command(self, program):
        """The command that runs `program` under Wine, without krm-demo."""
        return [self.WINE_RUN, self.wine_template, program]


LOCALES_BESIDE_TEMPLATE = "-locales"  # the folder of the template's locales, named after it


def write_update_files(platform, folder, records, usb_records=None):
    """Demo update files for the KRM-A5 with `records` records per image (the USB image
    `usb_records` where given)."""
    subprocess.run([os.path.join(platform.tools_dir, "mkupd"), "--demo", folder, str(MODEL), str(VERSION),
                    str(records), str(usb_records or records)], check=True)


def copy_program(platform, folder, records=None):
    """A copy of the program in `folder` (it takes its update files from the folder of its
    executable), with demo update files unless `records` is None."""
    program = platform.copy(folder)
    if records:
        write_update_files(platform, folder, records)
    return program


def program_in_own_folder(test, platform, records=None):
    """copy_program in a folder of its own, gone after the test."""
    folder = tempfile.mkdtemp(prefix="krm-e2e-")
    test.addCleanup(shutil.rmtree, folder, ignore_errors=True)
    return copy_program(platform, folder, records)


class Updater:
    """The program of `platform` (LinuxProgram, WindowsProgram), run by krm-demo under
    umockdev-wrapper in `session` on an emulated controller, in the language `language` of the
    environment, from the working folder `cwd` (a bare `program` name is looked up on PATH)."""

    def __init__(self, session, platform, program, language="en", demo_options=(), cwd=None):
        self.session = session
        self.result_file = os.path.join(session.home, "result")
        self.demo = session.start("umockdev-wrapper", os.path.join(platform.tools_dir, "krm-demo"),
                                  *demo_options, "--result", self.result_file,
                                  *platform.demo_arguments(program), env=platform.environment(language), cwd=cwd)
        self.window_class = platform.WINDOW_CLASS
        self.window = session.wait_search("--classname", self.window_class, patience_s=platform.START_PATIENCE_S)
        self.shown_since = time.monotonic()  # when the screen on show was first seen
        self.ok_caption = None  # the language screen's OK caption, which names the warning screens

    def title(self):
        return self.session.run("xdotool", "getwindowname", self.window).stdout.rstrip("\n")

    def screen(self):
        frame = screens.Frame.capture(self.session, self.window)
        if frame is None:
            self.follow_window()
            return None
        screen = frame.screen(self.ok_caption)
        if screen == screens.LANGUAGE:
            self.ok_caption = frame.caption(screens.RIGHT_BUTTON)
        return screen

    def follow_window(self):
        """Takes the program's window again if the one found has gone: the framework shows the
        window with its own frame first and makes it again for the native title bar, and under
        Wine the first one stays long enough to be found."""
        found = self.session.search("--classname", self.window_class)
        if found and self.window not in found:
            self.window = found[0]

    def wait_screen(self, wanted, patience_s=SCREEN_PATIENCE_S):
        """Waits until two looks in a row find `wanted`: a single look may catch a repaint."""
        deadline = time.monotonic() + patience_s
        seen = []
        looked_at = []
        while time.monotonic() < deadline:
            looked_at.append(time.monotonic())
            seen.append(self.screen())
            if seen[-2:] == [wanted, wanted]:
                self.shown_since = looked_at[-2]
                return
            if self.demo.poll() is not None:
                break
            time.sleep(LOOK_INTERVAL_S)
        raise AssertionError(f"the {wanted} screen did not appear; the last looks found {seen[-5:]}; "
                             f"{self.describe_demo()}")

    def update_to_the_end(self):
        """From the language screen, the controller plugged in: OK, Start, and OK on the complete
        screen. The program's exit status and what the controller received."""
        self.wait_screen(screens.LANGUAGE)
        self.press(RIGHT)  # OK
        self.wait_screen(screens.READY)
        self.press(RIGHT)  # Start
        self.wait_screen(screens.COMPLETE, TRANSFER_PATIENCE_S)
        self.press(RIGHT)  # OK
        return self.exit_status(), self.result()

    def describe_demo(self):
        if self.demo.poll() is None:
            return "krm-demo runs"
        return f"krm-demo ended with {self.demo.returncode}: {self.demo.stderr.read().decode(errors='replace')!r}"

    def wait_for_the_buttons(self):
        """Until the buttons of the screen last waited for act."""
        time.sleep(max(0.0, self.shown_since + BUTTONS_ACT_AFTER_S - time.monotonic()))

    def press(self, place, clicks=1):
        """Clicks a place `clicks` times in a row (2: a double-click), once the buttons act."""
        x, y = place
        self.wait_for_the_buttons()
        self.session.run("xdotool", "mousemove", "--window", self.window, str(x), str(y),
                         "click", "--repeat", str(clicks), "--delay", "60", "1")

    def click_burst(self, place, clicks, interval_s):
        """Clicks a place `clicks` times, `interval_s` apart, once the buttons act: an impatient hand."""
        x, y = place
        self.wait_for_the_buttons()
        self.session.run("xdotool", "mousemove", "--window", self.window, str(x), str(y),
                         "click", "--repeat", str(clicks), "--delay", str(int(interval_s * 1000)), "1")

    def hold_key(self, key, hold_s):
        """Holds a key down for `hold_s` once the buttons act, with the X server repeating it as a
        desktop does (GNOME's 500 ms delay, 33 repeats a second)."""
        self.wait_for_the_buttons()
        self.session.run("xset", "r", "on")
        self.session.run("xset", "r", "rate", "500", "33")
        self.session.run("xdotool", "windowactivate", "--sync", self.window)
        self.session.run("xdotool", "keydown", key, "sleep", str(hold_s), "keyup", key)

    def click_then_hold(self, place, hold_s):
        """Clicks a place once the buttons act, presses it again at once and lets go `hold_s` later."""
        x, y = place
        self.wait_for_the_buttons()
        self.session.run("xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1",
                         "mousedown", "1", "sleep", str(hold_s), "mouseup", "1")

    def keys(self, *keys):
        """Presses keys on the window, all at once (`keys`: xdotool key names), once the buttons act."""
        self.wait_for_the_buttons()
        self.session.run("xdotool", "windowactivate", "--sync", self.window)
        self.session.run("xdotool", "key", "--clearmodifiers", "--delay", "0", *keys)

    def frame(self):
        return screens.Frame.capture(self.session, self.window)

    def program_pid(self):
        return int(self.session.run("xdotool", "getwindowpid", self.window).stdout)

    def open_fonts(self):
        """The font files that the program holds open, sorted: the framework maps the file of
        every face that it has drawn with and still keeps."""
        with open(f"/proc/{self.program_pid()}/maps") as f:
            return sorted({line.split()[-1] for line in f if line.rstrip().endswith(FONT_FILE_ENDINGS)})

    def close_from_window_manager(self):
        """The window manager's close command (openbox: Alt+F4 on the active window)."""
        self.session.run("xdotool", "windowactivate", "--sync", self.window)
        self.session.run("xdotool", "key", "--clearmodifiers", "alt+F4")

    def unplug(self):
        self.demo.send_signal(signal.SIGUSR1)

    def plug(self):
        self.demo.send_signal(signal.SIGUSR2)

    def let_go(self):
        """krm-demo lets go of the controller it holds as another program (--in-use)."""
        self.demo.send_signal(signal.SIGUSR2)

    def exit_status(self, patience_s=SCREEN_PATIENCE_S):
        """The program's exit status, which krm-demo passes on (128 + N for signal N)."""
        return self.demo.wait(timeout=patience_s)

    def result(self):
        """What the emulated controller received, as krm-demo wrote it when the program ended."""
        with open(self.result_file) as f:
            return dict(line.split("=", 1) for line in f.read().splitlines())


def new_session(test, artifacts_dir):
    """A fresh X session for `test`, with a screenshot kept under `artifacts_dir` if it fails."""
    session = XSession()
    test.addCleanup(session.close)

    def keep_screenshot():
        # unittest records a failure as soon as it happens, in the result that _outcome holds.
        result = getattr(getattr(test, "_outcome", None), "result", None)
        failed = result is not None and any(getattr(failure, "test_case", failure) is test
                                            for failure, _ in result.failures + result.errors)
        if failed:
            os.makedirs(artifacts_dir, exist_ok=True)
            display = session.env["DISPLAY"].lstrip(":")
            session.screenshot(os.path.join(artifacts_dir, f"{test.id()}-display{display}.png"))
    test.addCleanup(keep_screenshot)
    return session
