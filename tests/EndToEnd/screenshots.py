"""Takes a screenshot of every screen of the real program in every language, each window with its
title bar, in a private Xvfb with openbox, and puts each screen's twelve into one contact sheet,
OUT_DIR/<screen>.png, the languages in the program's order.
usage: screenshots.py BIN_DIR OUT_DIR
       screenshots.py --windows WINDOWS_BIN_DIR LINUX_BIN_DIR WINE_TEMPLATE OUT_DIR
The second takes the Windows program under Wine, in copies of the prefix template that
tests/windows/wine-prefix.sh made, driven by the Linux build's krm-demo and mkupd."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import screens
from updater import FONTS, LANGUAGES, RIGHT, TRANSFER_PATIENCE_S, LinuxProgram, Updater, WindowsProgram, copy_program
from xsession import XSession

RECORDS = 3000        # long enough to catch the updating screen
UNPLUG_AT = 1000      # the report at which the controller vanishes for the error screen
PROGRESS_S = 3        # lets the progress bar fill a little before its picture
SHEET_COLUMNS = 4
SHEET_SPACING = "+8+8"
LABEL_POINTS = "14"


def press_right(updater):
    updater.press(RIGHT)


# Per run of the program: its update files' records (None: no files), krm-demo's options, and
# the screens it passes, each with what to do there and, where one screen has several faces, the
# picture's name; the last press quits. Together they pass every screen.
RUNS = (
    (RECORDS, ("--unplugged",), ((screens.LANGUAGE, press_right), (screens.NOT_CONNECTED, Updater.plug),
                                 (screens.READY, press_right), (screens.UPDATING, None),
                                 (screens.COMPLETE, press_right))),
    (RECORDS, ("--unplug-at", str(UNPLUG_AT)), ((screens.LANGUAGE, press_right),
                                                (screens.READY, press_right), (screens.ERROR, press_right))),
    (None, (), ((screens.LANGUAGE, press_right), (screens.UPDATE_FILE_ERROR, press_right))),
)
# The reasons why a plugged-in controller is not held, on Linux only: under Wine the emulated
# bus's node permissions and locks do not reach the Windows program.
REASON_RUNS = (
    (RECORDS, ("--no-permission",), ((screens.LANGUAGE, press_right),
                                     (screens.NOT_CONNECTED_WHY, press_right, "not connected, no permission"))),
    (RECORDS, ("--in-use",), ((screens.LANGUAGE, press_right),
                              (screens.NOT_CONNECTED_WHY, press_right, "not connected, in use"))),
)


def runs(platform):
    return RUNS + REASON_RUNS if isinstance(platform, LinuxProgram) else RUNS


def pictures(platform):
    return tuple(dict.fromkeys(step[2] if len(step) > 2 else step[0] for _, _, steps in runs(platform) for step in steps))


def file_name(picture):
    return picture.replace(", ", "-").replace(" ", "-") + ".png"


def shoot(updater, path):
    subprocess.run(["import", "-frame", "-window", updater.window, path], env=updater.session.env, check=True)


def run(session, platform, language, records, demo_options, steps, shots_dir):
    """Starts the program and, for each step, waits for its screen, takes its screenshot unless
    an earlier run took it, and then acts."""
    folder = tempfile.mkdtemp(prefix="krm-screens-")
    try:
        updater = Updater(session, platform, copy_program(platform, folder, records), language, demo_options)
        for screen, act, *picture in steps:
            updater.wait_screen(screen, TRANSFER_PATIENCE_S)
            path = os.path.join(shots_dir, language, file_name(picture[0] if picture else screen))
            if not os.path.exists(path):
                if screen == screens.UPDATING:
                    time.sleep(PROGRESS_S)
                shoot(updater, path)
            if act:
                act(updater)
        updater.exit_status()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def label(language, language_file):
    """A sheet's label for a language: "Simplified Chinese (zh_CN)" for simplified_chinese.txt."""
    return f"{os.path.splitext(language_file)[0].replace('_', ' ').title()} ({language})"


def contact_sheet(platform, shots_dir, picture, out_dir):
    tiles = []
    for language, language_file, _ in LANGUAGES:
        tiles += ["-label", label(language, language_file), os.path.join(shots_dir, language, file_name(picture))]
    sheet = os.path.join(out_dir, file_name(picture))
    # The labels in the Linux program's own Latin font, beside the Linux build's tools.
    subprocess.run(["montage", "-font", os.path.join(platform.tools_dir, FONTS, "LiberationSans-Regular.ttf"),
                    "-pointsize", LABEL_POINTS, *tiles, "-tile", f"{SHEET_COLUMNS}x", "-geometry", SHEET_SPACING,
                    sheet], check=True)
    print(sheet)


def main(platform, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    shots_dir = tempfile.mkdtemp(prefix="krm-shots-")
    try:
        for language, _, _ in LANGUAGES:
            os.mkdir(os.path.join(shots_dir, language))
            session = XSession()  # one program after the other
            try:
                for records, demo_options, steps in runs(platform):
                    run(session, platform, language, records, demo_options, steps, shots_dir)
            finally:
                session.close()
        for picture in pictures(platform):
            contact_sheet(platform, shots_dir, picture, out_dir)
    finally:
        shutil.rmtree(shots_dir, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 3:
        main(LinuxProgram(sys.argv[1]), sys.argv[2])
    elif len(sys.argv) == 6 and sys.argv[1] == "--windows":
        main(WindowsProgram(*sys.argv[2:5]), sys.argv[5])
    else:
        sys.exit(__doc__)
