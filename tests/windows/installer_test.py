"""The Windows installer under Wine, as a user meets it: installed silently into Program Files
with a maker's update files, the installed program started from the Start menu's place,
uninstalled silently, and after a restart nothing of it left in the prefix; and the maker's
build of a Windows installer that carries update files.
  installer_test.py BUILD_DIR   (the Windows build folder)"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "EndToEnd"))
from updater import Updater, WindowsProgram, new_session  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
INSTALLER_SCRIPT = os.path.join(SOURCE, "packaging", "windows", "Installer.cmake")
BUILD = sys.argv.pop(1)
PROGRAM = os.path.join(BUILD, "bin", "KRMUpdateProgram.exe")
README = os.path.join(BUILD, "packaging", "windows", "README")
ICON = os.path.join(BUILD, "krm-updater.ico")
FONTS = os.path.join(BUILD, "bin", "fonts")
# Wine sees none of this machine's fonts, as in every test (wine-run.sh).
NO_HOST_FONTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "no-host-fonts.conf")


def cached(name):
    """A setting of the Windows build folder."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        return next(line.split("=", 1)[1].strip() for line in f if line.startswith(name + ":"))


TEMPLATE = cached("KRM_WINE_TEMPLATE")
LINUX_BUILD = cached("KRM_LINUX_BUILD")
VERSION = cached("CMAKE_PROJECT_VERSION")

PRODUCT = "KRM Updater"
INSTALL_DIR = os.path.join("drive_c", "Program Files", PRODUCT)
SHORTCUT = os.path.join("drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", PRODUCT + ".lnk")
INSTALLED_PROGRAM = r"C:\Program Files\KRM Updater\KRMUpdateProgram.exe"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KRMUpdater"
MODEL = 1  # KRM-A5, whose update files are KMA5MAIN.UPD and KMA5USB.UPD
UPDATE_FILES = ("KMA5MAIN.UPD", "KMA5USB.UPD")
RECORDS = 40
WINE_PATIENCE_S = 120  # safety net for one installer or uninstaller run, not a timing check
# The icon sizes Windows shows, from lists and title bars to the large tiles.
ICON_SIZES = [16, 24, 32, 48, 64, 256]
# Files Wine itself keeps changing in a prefix whatever runs in it.
WINE_OWN = ("system.reg", "user.reg", "userdef.reg", ".update-timestamp")


def update_files(folder, *options):
    """Update files of version 1.02; sample bodies, as a maker's build takes them, unless options
    ask for demo files ("--demo")."""
    subprocess.run([os.path.join(LINUX_BUILD, "bin", "mkupd"), *options, folder, str(MODEL), "102",
                    str(RECORDS), str(RECORDS)], check=True)


def icon_sizes(executable):
    """The sizes of the first icon a Windows executable carries, the one Windows shows for it;
    empty if it carries none."""
    with tempfile.TemporaryDirectory() as folder:
        icon = os.path.join(folder, "icon.ico")
        subprocess.run(["wrestool", "--extract", "--type=14", "--output", icon, executable], check=True)
        if not os.path.exists(icon):
            return []
        listing = subprocess.run(["icotool", "--list", icon], capture_output=True, text=True, check=True).stdout
        return [int(width) for width in re.findall(r"--width=(\d+)", listing)]


def entries_under(root):
    """The files and folders under `root`, folders with a closing slash."""
    found = set()
    for folder, folders, names in os.walk(root):
        found.update(os.path.relpath(os.path.join(folder, name), root) for name in names)
        found.update(os.path.relpath(os.path.join(folder, name), root) + "/" for name in folders)
    return found - set(WINE_OWN)


class InstallerTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="krm-installer-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.prefix = os.path.join(self.work, "prefix")
        shutil.copytree(TEMPLATE, self.prefix, symlinks=True)
        self.session = new_session(self, os.path.join(BUILD, "test-artifacts"))
        self.env = dict(self.session.env, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=", FONTCONFIG_FILE=NO_HOST_FONTS)
        self.addCleanup(self.wine, "wineserver", "--kill")

    def wine(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=WINE_PATIENCE_S)

    def installer_with_update_files(self):
        """The installer as a maker builds it: this build's program with demo update files and
        the terms they come under."""
        firmware = os.path.join(self.work, "firmware")
        update_files(firmware, "--demo")
        installer = os.path.join(self.work, "setup.exe")
        terms = os.path.join(self.work, "terms.txt")
        with open(terms, "w", encoding="utf-8") as f:
            f.write("Firmware terms \u00a9 2026 the maker\nFor KRM-A5 controllers only.\n")
        subprocess.run(["cmake", f"-DSTRIP={cached('CMAKE_STRIP')}", f"-DPROGRAM={PROGRAM}", f"-DREADME={README}",
                        f"-DFIRMWARE_DIR={firmware}", f"-DSTAGE={self.work}/stage", f"-DVERSION={VERSION}",
                        f"-DOUTFILE={installer}", f"-DICON={ICON}", f"-DFONTS={FONTS}", f"-DLICENSE={os.path.join(SOURCE, 'LICENSE')}",
                        f"-DFIRMWARE_LICENSE={terms}", "-P", INSTALLER_SCRIPT], check=True, capture_output=True)
        return installer

    def uninstall_entry(self):
        out = self.wine("wine", "reg", "query", UNINSTALL_KEY).stdout
        return dict(line.split(None, 2)[0::2] for line in out.replace("\r", "").splitlines()
                    if line.startswith("    ") and len(line.split(None, 2)) == 3)

    def test_install_run_and_uninstall_leave_nothing_behind(self):
        installer = self.installer_with_update_files()
        self.wine("wineboot", "--init")  # the prefix's own first-start work, out of the comparison
        self.wine("wineserver", "--wait")
        before = entries_under(self.prefix)

        self.assertEqual(self.wine("wine", installer, "/S").returncode, 0)
        self.wine("wineserver", "--wait")
        program_dir = os.path.join(self.prefix, INSTALL_DIR)
        self.assertEqual(sorted(os.listdir(program_dir)),
                         sorted(["KRMUpdateProgram.exe", "README.txt", "LICENSE.txt", "FIRMWARE-LICENSE.txt", "Uninstall.exe",
                                 "fonts", *UPDATE_FILES]))
        # The program's own fonts, beside it as in the build.
        self.assertEqual(sorted(os.listdir(os.path.join(program_dir, "fonts"))), sorted(os.listdir(FONTS)))
        for name in os.listdir(FONTS):
            with open(os.path.join(program_dir, "fonts", name), "rb") as installed, open(os.path.join(FONTS, name), "rb") as built:
                self.assertEqual(installed.read(), built.read(), name)
        with open(os.path.join(self.prefix, SHORTCUT), "rb") as f:
            # The link's target, as its local base path: zero-terminated, in the system code page.
            self.assertIn(INSTALLED_PROGRAM.encode() + b"\0", f.read())
        with open(os.path.join(program_dir, "LICENSE.txt"), "rb") as installed, open(os.path.join(SOURCE, "LICENSE"), "rb") as given:
            self.assertEqual(installed.read(), given.read().replace(b"\n", b"\r\n"))
        with open(os.path.join(program_dir, "FIRMWARE-LICENSE.txt"), "rb") as installed, \
                open(os.path.join(self.work, "terms.txt"), "rb") as given:
            self.assertEqual(installed.read(), given.read().replace(b"\n", b"\r\n"))
        with open(os.path.join(program_dir, "KMA5MAIN.UPD"), "rb") as installed, \
                open(os.path.join(self.work, "firmware", "KMA5MAIN.UPD"), "rb") as given:
            self.assertEqual(installed.read(), given.read())
        # Installed without its debugging information, which only the build folder needs.
        self.assertLess(os.path.getsize(os.path.join(program_dir, "KRMUpdateProgram.exe")), os.path.getsize(PROGRAM) / 2)
        with open(os.path.join(program_dir, "KRMUpdateProgram.exe"), "rb") as f:
            # The version its properties show: a key, its terminator, padding to four bytes, the value.
            key, value = ("ProductVersion\0".encode("utf-16-le"), VERSION.encode("utf-16-le"))
            self.assertRegex(f.read(), re.escape(key) + b"(\0\0)?" + re.escape(value))
        # The product's icon, for the installer, the program (its file, its window, its Start-menu
        # entry) and the uninstaller.
        for executable in (installer, os.path.join(program_dir, "KRMUpdateProgram.exe"),
                           os.path.join(program_dir, "Uninstall.exe")):
            self.assertEqual(icon_sizes(executable), ICON_SIZES, executable)
        entry = self.uninstall_entry()
        self.assertEqual(entry.get("DisplayName"), PRODUCT)
        self.assertEqual(entry.get("DisplayVersion"), VERSION)
        self.assertEqual(entry.get("UninstallString"), r'"C:\Program Files\KRM Updater\Uninstall.exe"')
        self.assertEqual(entry.get("DisplayIcon"), INSTALLED_PROGRAM)

        self.update_with_installed_program()

        self.assertEqual(self.wine("wine", r"C:\Program Files\KRM Updater\Uninstall.exe", "/S").returncode, 0)
        self.wine("wineserver", "--wait")
        self.assertFalse(os.path.exists(program_dir))
        self.assertFalse(os.path.exists(os.path.join(self.prefix, SHORTCUT)))
        self.assertEqual(self.uninstall_entry(), {})
        # The uninstaller runs from a copy in a folder of the temporary folder, which Windows
        # deletes at the next start: a restart, and then nothing of the program may remain, no
        # file and no folder.
        self.wine("wineboot", "--restart")
        self.wine("wineserver", "--wait")
        self.assertEqual(sorted(entries_under(self.prefix) - before), [])
        for registry in ("system.reg", "user.reg"):
            with open(os.path.join(self.prefix, registry), encoding="utf-8", errors="replace") as f:
                self.assertNotIn(PRODUCT, f.read(), registry)

    def update_with_installed_program(self):
        """The installed program, started where the Start-menu entry points, updates an emulated
        controller with the update files installed beside it."""
        # Wine's device host must start on the emulated bus, with the program.
        self.wine("wineserver", "--kill")
        platform = WindowsProgram(os.path.join(BUILD, "bin"), os.path.join(LINUX_BUILD, "bin"), TEMPLATE, self.prefix)
        updater = Updater(self.session, platform, os.path.join(self.prefix, INSTALL_DIR, "KRMUpdateProgram.exe"))
        status, result = updater.update_to_the_end()
        self.assertEqual(status, 0)
        self.assertEqual((result["main"], result["usb"], result["errors"]), ("intact", "intact", "0"))
        self.wine("wineserver", "--kill")


class MakersBuildTest(unittest.TestCase):
    """A maker configures the Windows build with the update files to carry: CMake checks them
    first thing with the updater's own validation (updpack, built for this machine) before they go
    into the installer, and stops on a file that fails it."""

    def configure(self, firmware):
        build = tempfile.mkdtemp(prefix="krm-maker-")
        self.addCleanup(shutil.rmtree, build, ignore_errors=True)
        configured = subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", "-Wno-dev",
                                     f"-DCMAKE_TOOLCHAIN_FILE={os.path.join(SOURCE, 'cmake', 'mingw-w64-x86_64.cmake')}",
                                     f"-DKRM_MINGW_PREFIX={cached('KRM_MINGW_PREFIX')}", f"-DKRM_LINUX_BUILD={LINUX_BUILD}",
                                     f"-DKRM_UPDATE_FILES={firmware}", "-DBUILD_TESTING=OFF", "-DKRM_TOOLS=OFF"],
                                    capture_output=True, text=True)
        self.installers = set()
        if configured.returncode == 0:
            with open(os.path.join(build, "build.ninja")) as f:
                self.installers = set(re.findall(r"krm-updater-[^ /]*-setup\.exe", f.read()))
        return configured, build

    def test_valid_files_are_named_in_the_readme(self):
        firmware = tempfile.mkdtemp(prefix="krm-firmware-")
        self.addCleanup(shutil.rmtree, firmware, ignore_errors=True)
        update_files(firmware)
        configured, build = self.configure(firmware)
        self.assertEqual(configured.returncode, 0, configured.stderr)
        with open(os.path.join(build, "packaging", "windows", "README")) as f:
            self.assertIn("KRM-A5 update files, firmware version 1.02: KMA5MAIN.UPD, KMA5USB.UPD", f.read())
        self.assertEqual(sorted(os.listdir(os.path.join(build, "update-files"))), sorted(UPDATE_FILES))
        # The installer's name says which firmware it brings, as the README beside the program does.
        self.assertEqual(self.installers, {f"krm-updater-{VERSION}-krm-a5-firmware-1.02-setup.exe"})

    def test_a_damaged_file_stops_the_configuration(self):
        firmware = tempfile.mkdtemp(prefix="krm-firmware-")
        self.addCleanup(shutil.rmtree, firmware, ignore_errors=True)
        update_files(firmware)
        with open(os.path.join(firmware, "KMA5USB.UPD"), "r+b") as f:
            f.seek(-1, os.SEEK_END)
            last = f.read(1)
            f.seek(-1, os.SEEK_END)
            f.write(bytes([last[0] ^ 0xFF]))
        configured, build = self.configure(firmware)
        self.assertNotEqual(configured.returncode, 0)
        # CMake wraps its messages' lines.
        self.assertIn("KMA5USB.UPD fails the updater's check of update files, check value",
                      " ".join(configured.stderr.split()))
        self.assertFalse(os.path.exists(os.path.join(build, "update-files")))


if __name__ == "__main__":
    unittest.main()
