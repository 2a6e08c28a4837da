"""Takes a screenshot of every screen of the real program, in English and in Japanese, each
window with its title bar, in a private Xvfb with openbox.
usage: screenshots.py BIN_DIR OUT_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import screens
from updater import RIGHT, TRANSFER_PATIENCE_S, Updater, copy_program
from xsession import XSession

LANGUAGES = ("en", "ja")
RECORDS = 3000        # long enough to catch the updating screen
UNPLUG_AT = 1000      # the report at which the controller vanishes for the error screen
PROGRESS_S = 3        # lets the progress bar fill a little before its picture


def shoot(updater, path):
    subprocess.run(["import", "-frame", "-window", updater.window, path], env=updater.session.env, check=True)
    print(path)


def run(bin_dir, language, records, demo_options, steps, out_dir, taken):
    """Starts the program and, for each (screen, press) step, waits for the screen, takes its
    screenshot unless an earlier run took it, and then presses the button (or none)."""
    session = XSession()
    folder = tempfile.mkdtemp(prefix="krm-screens-")
    try:
        program = copy_program(bin_dir, folder, records)
        updater = Updater(session, bin_dir, program, language, demo_options)
        for screen, press in steps:
            updater.wait_screen(screen, TRANSFER_PATIENCE_S)
            path = os.path.join(out_dir, f"{language}-{screen.replace(' ', '-')}.png")
            if path not in taken:
                if screen == screens.UPDATING:
                    time.sleep(PROGRESS_S)
                shoot(updater, path)
                taken.add(path)
            if press:
                updater.press(press)
    finally:
        session.close()
        shutil.rmtree(folder, ignore_errors=True)


def main(bin_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    taken = set()
    for language in LANGUAGES:
        run(bin_dir, language, RECORDS, (), [(screens.LANGUAGE, RIGHT), (screens.READY, RIGHT),
                                             (screens.UPDATING, None), (screens.COMPLETE, None)], out_dir, taken)
        run(bin_dir, language, RECORDS, ("--unplugged",), [(screens.LANGUAGE, RIGHT), (screens.NOT_CONNECTED, None)],
            out_dir, taken)
        run(bin_dir, language, RECORDS, ("--unplug-at", str(UNPLUG_AT)),
            [(screens.LANGUAGE, RIGHT), (screens.READY, RIGHT), (screens.ERROR, None)], out_dir, taken)
        run(bin_dir, language, None, (), [(screens.LANGUAGE, RIGHT), (screens.UPDATE_FILE_ERROR, None)], out_dir,
            taken)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
