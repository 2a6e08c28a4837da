"""The Debian package: built with cpack, installed on this machine with apt, its program started
from /usr/bin under Xvfb and through a whole update, then removed again."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "EndToEnd"))
import screens  # noqa: E402
from updater import PROGRAM, RIGHT, TRANSFER_PATIENCE_S, Updater, new_session, write_update_files  # noqa: E402

BUILD_DIR = os.environ["KRM_BUILD"]
BIN_DIR = os.environ["KRM_BIN"]
ARTIFACTS = os.environ["KRM_ARTIFACTS"]
PACKAGE = "krm-updater"
COMMAND = "/usr/bin/krm-updater"
PROGRAM_DIR = "/usr/lib/krm-updater"  # also where the update files go
RECORDS = 300
APT_PATIENCE_S = 600  # another apt or dpkg run may hold the lock for a while
APT = ["apt-get", "-y", "-q", "--no-install-recommends", "-o", f"DPkg::Lock::Timeout={APT_PATIENCE_S}"]
# The run-time needs that the linker cannot see.
RUNTIME_DEPENDS = ("libx11-6", "libxext6", "libxcursor1", "libxinerama1", "libxrandr2", "libudev1")
FONTS = os.path.join(PROGRAM_DIR, "fonts")  # the program brings its fonts along


def installed(package):
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return "install ok installed" in status.stdout


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("installing a package needs root (CI runs as root)")
        if installed(PACKAGE):
            raise unittest.SkipTest(f"{PACKAGE} is installed on this machine already; left alone")
        packages = tempfile.mkdtemp(prefix="krm-deb-")
        cls.addClassCleanup(shutil.rmtree, packages, ignore_errors=True)
        subprocess.run(["cpack", "-G", "DEB", "-B", packages], cwd=BUILD_DIR, check=True, capture_output=True)
        [deb] = [f for f in os.listdir(packages) if f.endswith(".deb")]
        cls.deb = os.path.join(packages, deb)
        cls.addClassCleanup(subprocess.run, APT + ["purge", PACKAGE], check=True, capture_output=True)
        subprocess.run(APT + ["install", cls.deb], check=True, capture_output=True)

    def test_the_package_puts_its_files_in_the_standard_places(self):
        self.assertEqual(os.path.realpath(COMMAND), os.path.join(PROGRAM_DIR, PROGRAM))
        self.assertTrue(os.access(os.path.join(PROGRAM_DIR, PROGRAM), os.X_OK))
        for path in ("/usr/lib/udev/rules.d/70-krm-updater.rules", "/usr/share/applications/krm-updater.desktop",
                     "/usr/share/icons/hicolor/scalable/apps/krm-updater.svg", os.path.join(PROGRAM_DIR, "README"),
                     os.path.join(FONTS, "OFL.txt"), os.path.join(FONTS, "LiberationSans-Bold.ttf"),
                     os.path.join(FONTS, "NotoSansCJKjp-Bold.otf")):
            self.assertTrue(os.path.isfile(path), path)
        with open("/usr/share/applications/krm-updater.desktop") as f:
            self.assertIn("Exec=krm-updater\n", f.read())

    def test_the_package_names_what_the_program_needs_at_run_time(self):
        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], capture_output=True, text=True, check=True)
        depends = {d.split()[0] for d in fields.stdout.split(",")}
        for package in RUNTIME_DEPENDS:
            self.assertIn(package, depends)
        self.assertEqual([d for d in depends if d.startswith("fonts") or d.startswith("fontconfig")], [])

    def test_the_installed_program_updates_a_controller_from_its_own_folder(self):
        write_update_files(BIN_DIR, PROGRAM_DIR, RECORDS)
        self.addCleanup(self.remove_update_files)
        updater = Updater(new_session(self, ARTIFACTS), BIN_DIR, COMMAND)
        updater.wait_screen(screens.LANGUAGE)
        updater.press(RIGHT)
        updater.wait_screen(screens.READY)
        updater.press(RIGHT)
        updater.wait_screen(screens.COMPLETE, TRANSFER_PATIENCE_S)
        updater.press(RIGHT)
        self.assertEqual(updater.exit_status(), 0)
        result = updater.result()
        self.assertEqual((result["main"], result["usb"]), ("intact", "intact"))

    @staticmethod
    def remove_update_files():
        for name in os.listdir(PROGRAM_DIR):
            if name.endswith(".UPD"):
                os.remove(os.path.join(PROGRAM_DIR, name))


if __name__ == "__main__":
    unittest.main()
