"""The program takes its update files from its own folder however it is started: by its
absolute path, by a bare name through PATH, through a link in another folder, and through its
desktop entry as a desktop runs it, each from the home folder, which holds no update files."""
import os
import shutil
import tempfile
import unittest

from launch import COMMAND, PROGRAM, desktop_launch, mkupd, path_with, screen_after_ok
import screens  # noqa: E402 (found through launch)
from xsession import XSession

UPDATER = os.environ["KRM_UPDATER"]
MKUPD = os.environ["KRM_MKUPD"]
DESKTOP_ENTRY = os.environ["KRM_DESKTOP_ENTRY"]


class LaunchTest(unittest.TestCase):
    def setUp(self):
        # The program in a folder of its own with valid update files, as the package lays it out.
        self.place = tempfile.mkdtemp(prefix="krm-launch-")
        self.addCleanup(shutil.rmtree, self.place, ignore_errors=True)
        self.program_dir = os.path.join(self.place, "lib")
        os.mkdir(self.program_dir)
        self.program = os.path.join(self.program_dir, PROGRAM)
        shutil.copy(UPDATER, self.program)
        mkupd(MKUPD, self.program_dir)
        # Another folder with a link to it, as /usr/bin/krm-updater is.
        self.bin_dir = os.path.join(self.place, "bin")
        os.mkdir(self.bin_dir)
        os.symlink(os.path.relpath(self.program, self.bin_dir), os.path.join(self.bin_dir, COMMAND))

    def test_the_update_files_are_found_however_the_program_is_started(self):
        ways = {
            "absolute path": lambda session, env: session.start(self.program, env=env, cwd=session.home),
            "bare name through PATH": lambda session, env: session.start(
                PROGRAM, env=dict(env, PATH=path_with(self.program_dir, env)), cwd=session.home),
            "link in another folder": lambda session, env: session.start(
                os.path.join(self.bin_dir, COMMAND), env=env, cwd=session.home),
            "desktop entry": lambda session, env: desktop_launch(
                session, DESKTOP_ENTRY, session.home, dict(env, PATH=path_with(self.bin_dir, env))),
        }
        for way, start in ways.items():
            with self.subTest(way):
                session = XSession()
                self.addCleanup(session.close)
                env = dict(session.env, LANGUAGE="en")
                start(session, env)
                self.assertEqual(screen_after_ok(self, session), screens.NOT_CONNECTED)

    def test_without_update_files_in_its_own_folder_it_says_so(self):
        # The same check fails when the files are only in the working folder: it is the folder
        # of the program that counts.
        session = XSession()
        self.addCleanup(session.close)
        for name in os.listdir(self.program_dir):
            if name.endswith(".UPD"):
                shutil.move(os.path.join(self.program_dir, name), session.home)
        session.start(PROGRAM, env=dict(session.env, LANGUAGE="en", PATH=path_with(self.program_dir, session.env)),
                      cwd=session.home)
        self.assertEqual(screen_after_ok(self, session), screens.UPDATE_FILE_ERROR)


if __name__ == "__main__":
    unittest.main()
