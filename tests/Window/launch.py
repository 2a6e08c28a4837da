"""The program started the ways people start it, from a working folder that holds no update
files: it must take them from its own folder all the same. Shared by the launch test of the
build tree and the package test of the installed program."""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "EndToEnd"))
import screens  # noqa: E402
from updater import BUTTONS_ACT_AFTER_S  # noqa: E402

PROGRAM = "KRMUpdateProgram"
COMMAND = "krm-updater"  # the name on PATH and in the desktop entry's Exec line
OK = (336, 126)          # the right button of the language screen, inside the client area
PATIENCE_S = 20          # a safety net for a screen that never comes, not a timing check
LOOK_INTERVAL_S = 0.1


def desktop_launch(session, desktop_entry, cwd, env):
    """Starts a desktop entry as a desktop does (Exec line, PATH lookup, field codes) through
    GIO, from `cwd`. gio ends at once; the program it starts is not its child."""
    launcher = session.start("gio", "launch", desktop_entry, env=env, cwd=cwd)
    if launcher.wait(timeout=PATIENCE_S) != 0:
        raise AssertionError(f"gio launch {desktop_entry} failed: {launcher.stderr.read().decode(errors='replace')!r}")


def screen_after_ok(test, session):
    """Presses OK on the program's language screen and returns the screen that follows: "not
    connected" when the program found valid update files (no controller is plugged in), the
    update-file error when it did not. The program is ended afterwards."""
    window = session.wait_search("--classname", PROGRAM)
    pid = int(session.run("xdotool", "getwindowpid", window).stdout)
    test.addCleanup(end, pid)
    ok_caption = wait_screen(session, window, {screens.LANGUAGE}).caption(screens.RIGHT_BUTTON)
    time.sleep(BUTTONS_ACT_AFTER_S)
    session.run("xdotool", "mousemove", "--window", window, str(OK[0]), str(OK[1]), "click", "1")
    warning = wait_screen(session, window, {screens.NOT_CONNECTED, screens.UPDATE_FILE_ERROR}, ok_caption)
    return warning.screen(ok_caption)


def wait_screen(session, window, wanted, ok_caption=None):
    """The frame of the first of `wanted` that two looks in a row find (a single look may catch
    a repaint). `ok_caption`: the language screen's OK caption, which tells the warning screens
    apart."""
    deadline = time.monotonic() + PATIENCE_S
    seen = []
    while time.monotonic() < deadline:
        frame = screens.Frame.capture(session, window)
        seen.append(frame.screen(ok_caption) if frame else None)
        if seen[-1] in wanted and seen[-2:-1] == seen[-1:]:
            return frame
        time.sleep(LOOK_INTERVAL_S)
    raise AssertionError(f"none of {wanted} appeared; the last looks found {seen[-5:]}")


def end(pid):
    """Ends a program that the test started through another program (gio) and waits for it."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + PATIENCE_S
    while time.monotonic() < deadline and os.path.exists(f"/proc/{pid}") and not zombie(pid):
        time.sleep(LOOK_INTERVAL_S)


def zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def path_with(folder, env):
    return folder + os.pathsep + env.get("PATH", os.defpath)


def mkupd(mkupd_program, folder, model=1, version=102, records=300):
    subprocess.run([mkupd_program, "--demo", folder, str(model), str(version), str(records), str(records)],
                   check=True)
