"""The Debian packages as Debian builds them: the program's, with dpkg-buildpackage on a copy of the
source tree (its build runs the tests that need no display), and a maker's firmware package of
the update files of an emulated KRM-A5, from a maker's configuration of that tree; checked with
lintian, hardening-check, appstreamcli and desktop-file-validate; the firmware package installed,
upgraded and purged in a dpkg root of its own; both installed on this machine with apt, the
program started as people start it and through a whole update; then removed again."""
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Window"))
sys.path.insert(0, os.path.join(HERE, "..", "EndToEnd"))
from launch import COMMAND, PROGRAM, desktop_launch, screen_after_ok  # noqa: E402
import screens  # noqa: E402
from updater import RIGHT, TRANSFER_PATIENCE_S, LinuxProgram, Updater, new_session  # noqa: E402
from xsession import XSession  # noqa: E402

SOURCE_DIR = os.path.normpath(os.path.join(HERE, "..", ".."))
BIN_DIR = os.environ["KRM_BIN"]
ARTIFACTS = os.environ["KRM_ARTIFACTS"]
PACKAGE = "krm-updater"
PROGRAM_DIR = "/usr/lib/krm-updater"  # also where the update files go
PROGRAM_FILE = os.path.join(PROGRAM_DIR, PROGRAM)
DESKTOP_ENTRY = "/usr/share/applications/krm-updater.desktop"
METAINFO = "/usr/share/metainfo/example.krm_updater.KRMUpdater.metainfo.xml"
CARRIED = ("KMA5MAIN.UPD", "KMA5USB.UPD")  # what mkupd writes for the KRM-A5
CARRIED_VERSION = 107                    # shown as 1.07, the firmware package's version
NEWER_VERSION = 108                      # the firmware package it is upgraded to
FIRMWARE_PACKAGE = "krm-updater-firmware-krm-a5"
RECORDS = 300
# Debian 12's C library start files carry no control-flow (CET) marking, so no program linked
# there can have it (cmake/Hardening.cmake).
HARDENING_CHECK = ("--nocfprotection",)
APT_PATIENCE_S = 600  # another apt or dpkg run may hold the lock for a while
APT = ["apt-get", "-y", "-q", "--no-install-recommends", "-o", f"DPkg::Lock::Timeout={APT_PATIENCE_S}"]
CCACHE_COMPILERS = "/usr/lib/ccache"  # the compilers' names, each calling the compiler through ccache
FONTS = os.path.join(PROGRAM_DIR, "fonts")  # the program brings its fonts along
LATIN_FONTS = ("LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf")  # links to fonts-liberation2's
FONT_PACKAGE = "fonts-liberation2"
# The source packages compiled into the program or cut for it, by a binary package of each.
BUILT_FROM = ("juce-modules-source", "fonts-noto-cjk")


def version_text(version):
    return f"{version // 100}.{version % 100:02d}"


def firmware_files(folder, version):
    """A maker's update files for the KRM-A5: sample bodies, not demo files (a maker's build
    refuses those); each version its own bytes."""
    subprocess.run([os.path.join(BIN_DIR, "mkupd"), folder, "1", str(version), str(RECORDS), str(RECORDS),
                    str(version)], check=True)


def firmware_package(tree, firmware, build):
    """The firmware package of a maker's configuration of `tree` with the update files of
    `firmware`, built as its README says; its .deb and .changes."""
    subprocess.run(["cmake", "-S", tree, "-B", build, "-G", "Ninja", "-Wno-dev", f"-DKRM_UPDATE_FILES={firmware}",
                    "-DBUILD_TESTING=OFF", "-DKRM_TOOLS=OFF"], check=True, capture_output=True)
    made = subprocess.run(["cmake", "--build", build, "--target", "firmware-package"], capture_output=True, text=True)
    if made.returncode != 0:
        raise AssertionError(f"the firmware package was not built:\n{made.stdout[-4000:]}")
    folder = os.path.join(build, "packaging", "firmware-package")
    [deb] = [os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".deb")]
    [changes] = [os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".changes")]
    return deb, changes


def installed(package):
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return "install ok installed" in status.stdout


def copy_sources(destination):
    """The files of the source tree that git knows or would take, as a source package holds them."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=SOURCE_DIR,
                            capture_output=True, check=True).stdout.decode().split("\0")
    for name in filter(None, listed):
        source = os.path.join(SOURCE_DIR, name)
        if os.path.lexists(source):  # a file deleted but not yet committed is not there
            os.makedirs(os.path.dirname(os.path.join(destination, name)), exist_ok=True)
            shutil.copy2(source, os.path.join(destination, name), follow_symlinks=False)


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True, check=True).stdout.strip()


def package_names(relation):
    """The package names of a Depends field, alternatives included."""
    return {alternative.split()[0].split(":")[0] for item in relation.split(",") if item.strip()
            for alternative in item.split("|")}


def owner(path):
    """The package that installed `path`; merged /usr: a library may be known under /lib."""
    for candidate in (path, path.replace("/usr/lib/", "/lib/", 1)):
        found = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":")[0].split(",")[0].strip()
    return None


def dependency_closure(packages):
    seen, todo = set(), list(packages)
    while todo:
        package = todo.pop()
        if package in seen or not installed(package):
            continue
        seen.add(package)
        fields = subprocess.run(["dpkg-query", "-W", "-f=${Depends},${Pre-Depends}", package],
                                capture_output=True, text=True).stdout
        todo.extend(package_names(fields))
    return seen


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("installing a package needs root (CI runs as root)")
        for package in (PACKAGE, FIRMWARE_PACKAGE):
            if installed(package):
                raise unittest.SkipTest(f"{package} is installed on this machine already; left alone")
        work = tempfile.mkdtemp(prefix="krm-deb-")
        cls.addClassCleanup(shutil.rmtree, work, ignore_errors=True)
        cls.firmware = os.path.join(work, "firmware")
        firmware_files(cls.firmware, CARRIED_VERSION)
        tree = os.path.join(work, "krm-updater")
        copy_sources(tree)

        # Built as Debian builds it, the compiler asked for through ccache's folder of compiler
        # names (the package build itself uses ccache only when asked). With paths taken from the
        # top of each tree, ccache serves the objects that the other builds of the same sources
        # compiled with the same flags. Its folder is named: debhelper gives the build a HOME of
        # its own, where ccache would start an empty cache.
        cache = subprocess.run(["ccache", "-k", "cache_dir"], capture_output=True, text=True).stdout.strip()
        env = dict(os.environ, PATH=f"{CCACHE_COMPILERS}{os.pathsep}{os.environ['PATH']}", CCACHE_BASEDIR=tree,
                   CCACHE_NOHASHDIR="true", CCACHE_DIR=cache, CCACHE_SLOPPINESS="locale")
        started = time.monotonic()
        build = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b", "-jauto"], cwd=tree, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(f"\ndpkg-buildpackage took {time.monotonic() - started:.0f} s", file=sys.stderr)
        if build.returncode != 0:
            raise AssertionError(f"dpkg-buildpackage failed:\n{build.stdout[-6000:]}")
        cls.build_log = build.stdout
        [cls.deb] = [os.path.join(work, f) for f in os.listdir(work) if f.startswith(f"{PACKAGE}_") and f.endswith(".deb")]
        [cls.changes] = [os.path.join(work, f) for f in os.listdir(work) if f.endswith(".changes")]

        # The maker's firmware packages, of this version and of a newer one.
        started = time.monotonic()
        cls.firmware_deb, cls.firmware_changes = firmware_package(tree, cls.firmware, os.path.join(work, "maker"))
        print(f"the firmware package took {time.monotonic() - started:.0f} s", file=sys.stderr)
        cls.newer_firmware = os.path.join(work, "newer-firmware")
        firmware_files(cls.newer_firmware, NEWER_VERSION)
        cls.newer_firmware_deb, _ = firmware_package(tree, cls.newer_firmware, os.path.join(work, "maker-newer"))

        cls.addClassCleanup(subprocess.run, APT + ["purge", FIRMWARE_PACKAGE, PACKAGE], check=True, capture_output=True)
        subprocess.run(APT + ["install", cls.deb, cls.firmware_deb], check=True, capture_output=True)

    def test_lintian_pedantic_finds_nothing_to_report_in_either_package(self):
        for changes in (self.changes, self.firmware_changes):
            with self.subTest(os.path.basename(changes)):
                result = subprocess.run(["lintian", "--pedantic", "--display-info", "--fail-on", "error,warning,info,pedantic",
                                         changes], capture_output=True, text=True)
                self.assertEqual(result.stdout, "", "lintian says:\n" + result.stdout)
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_program_is_hardened(self):
        result = subprocess.run(["hardening-check", *HARDENING_CHECK, PROGRAM_FILE], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_the_desktop_entry_and_the_appstream_metainfo_are_valid(self):
        for command in (["desktop-file-validate", DESKTOP_ENTRY], ["appstreamcli", "validate", "--no-net", METAINFO]):
            result = subprocess.run(command, capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_the_package_puts_its_files_in_the_standard_places(self):
        self.assertEqual(os.path.realpath(os.path.join("/usr/bin", COMMAND)), PROGRAM_FILE)
        self.assertTrue(os.access(PROGRAM_FILE, os.X_OK))
        for path in ("/usr/lib/udev/rules.d/70-krm-updater.rules", DESKTOP_ENTRY, METAINFO,
                     "/usr/share/icons/hicolor/scalable/apps/krm-updater.svg", "/usr/share/man/man1/krm-updater.1.gz",
                     "/usr/share/doc/krm-updater/copyright", os.path.join(PROGRAM_DIR, "README"),
                     os.path.join(FONTS, "OFL.txt"), os.path.join(FONTS, "LiberationSans-Bold.ttf"),
                     os.path.join(FONTS, "NotoSansCJKjp-Bold.otf")):
            self.assertTrue(os.path.isfile(path), path)
        with open(DESKTOP_ENTRY) as f:
            self.assertIn("Exec=krm-updater\n", f.read())

    def test_the_firmware_comes_in_a_package_of_its_own_named_and_versioned_by_it(self):
        self.assertEqual([field(self.firmware_deb, name) for name in ("Package", "Version", "Architecture", "Depends")],
                         [FIRMWARE_PACKAGE, version_text(CARRIED_VERSION), "all", PACKAGE])
        for name in CARRIED:
            path = os.path.join(PROGRAM_DIR, name)
            with open(os.path.join(self.firmware, name), "rb") as given, open(path, "rb") as carried:
                self.assertEqual(carried.read(), given.read(), name)
            self.assertEqual(owner(path), FIRMWARE_PACKAGE)
        # The program's package knows nothing of firmware.
        listing = subprocess.run(["dpkg-deb", "--contents", self.deb], capture_output=True, text=True, check=True).stdout
        self.assertNotIn(".UPD", listing)

    def test_the_firmware_package_installs_upgrades_and_purges_leaving_nothing(self):
        root = tempfile.mkdtemp(prefix="krm-dpkg-root-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
            os.makedirs(os.path.join(root, folder))
        open(os.path.join(root, "var/lib/dpkg/status"), "w").close()

        def dpkg(*arguments):
            # The program's package is not in this root: only the firmware package's own doings count.
            result = subprocess.run(["dpkg", f"--root={root}", "--force-depends", *arguments], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            return result.stdout + result.stderr

        def contents(folder, names):
            return {name: pathlib.Path(folder, name).read_bytes() for name in names}

        def carried():
            folder = os.path.join(root, PROGRAM_DIR.lstrip("/"))
            return contents(folder, sorted(os.listdir(folder)))

        def given(folder):
            return contents(folder, CARRIED)

        dpkg("--install", self.firmware_deb)
        self.assertEqual(carried(), given(self.firmware))
        dpkg("--install", self.newer_firmware_deb)
        self.assertEqual(carried(), given(self.newer_firmware))
        said = dpkg("--purge", FIRMWARE_PACKAGE)
        self.assertNotIn("not empty", said)
        left = sorted(os.path.relpath(os.path.join(d, f), root) for d, _, files in os.walk(root) for f in files
                      if not os.path.relpath(d, root).startswith("var/lib/dpkg"))
        self.assertEqual(left, [])
        self.assertFalse(os.path.exists(os.path.join(root, "usr")))

    def test_built_using_names_the_source_packages_and_their_versions(self):
        expected = {subprocess.run(["dpkg-query", "-W", "-f=${source:Package} (= ${source:Version})", package],
                                   capture_output=True, text=True, check=True).stdout for package in BUILT_FROM}
        self.assertEqual(set(field(self.deb, "Built-Using").split(", ")), expected)
        self.assertNotIn("juce-modules-source", field(self.deb, "Built-Using"))

    def test_the_copyright_file_holds_the_font_licences_full_text(self):
        with open(os.path.join(FONTS, "OFL.txt")) as f:
            licence = f.read()
        licence = licence[licence.index("SIL OPEN FONT LICENSE Version 1.1"):]
        with open("/usr/share/doc/krm-updater/copyright") as f:
            stanzas = f.read().split("\n\n")
        [ofl] = [stanza for stanza in stanzas if stanza.startswith("License: OFL-1.1\n")]
        # The copyright file's way of writing text: one space before each line, " ." for an empty one.
        text = "\n".join("" if line == " ." else line[1:] for line in ofl.splitlines()[1:])
        self.assertIn(" ".join(licence.split()), " ".join(text.split()))

    def test_the_latin_faces_are_the_font_packages_own_files(self):
        for name in LATIN_FONTS:
            with self.subTest(name):
                link = os.path.join(FONTS, name)
                self.assertTrue(os.path.islink(link))
                self.assertFalse(os.path.isabs(os.readlink(link)), "a link inside /usr is relative")
                self.assertEqual(owner(os.path.realpath(link)), FONT_PACKAGE)
        self.assertIn(FONT_PACKAGE, package_names(field(self.deb, "Depends")))

    def test_the_package_build_ran_the_tests_that_need_no_display(self):
        summary = re.search(r"(\d+)% tests passed, (\d+) tests failed out of (\d+)", self.build_log)
        self.assertIsNotNone(summary, "no test summary in the build log")
        self.assertEqual(summary.group(2), "0")
        self.assertGreater(int(summary.group(3)), 0)

    def test_the_installed_size_is_what_is_installed(self):
        # dpkg's measure: each file and link in 1 KiB units, rounded up; 1 KiB for each other
        # entry. It is taken while the package's control folder holds the maintainer scripts.
        listing = subprocess.run(["dpkg-query", "-L", PACKAGE], capture_output=True, text=True, check=True)
        kib = 0
        for path in filter(None, listing.stdout.splitlines()):
            info = os.lstat(path)
            kib += math.ceil(info.st_size / 1024) if os.path.isfile(path) or os.path.islink(path) else 1
        with tempfile.TemporaryDirectory() as control:
            subprocess.run(["dpkg-deb", "--control", self.deb, control], check=True)
            scripts = [name for name in os.listdir(control) if name not in ("control", "md5sums")]
            kib += 1 + sum(math.ceil(os.path.getsize(os.path.join(control, name)) / 1024) for name in scripts)
        self.assertEqual(int(field(self.deb, "Installed-Size")), kib)

    def test_it_depends_on_what_the_program_loads_and_on_nothing_else(self):
        session = XSession()
        self.addCleanup(session.close)
        program = session.start(COMMAND, env={"LANGUAGE": "en"}, cwd=session.home)
        window = session.wait_search("--classname", PROGRAM)
        screens_seen = screens.Frame.capture(session, window)  # drawn: its fonts and X libraries are in
        self.assertIsNotNone(screens_seen)
        with open(f"/proc/{program.pid}/maps") as f:
            mapped = {line.split()[-1] for line in f}
        # The libraries it loads and the font files it draws from that are not its own.
        loaded = {path for path in mapped if ".so" in path
                  or (path.endswith((".ttf", ".otf")) and not path.startswith(PROGRAM_DIR + "/"))}
        owners = {owner(path) for path in loaded}
        self.assertNotIn(None, owners, loaded)
        depends = package_names(field(self.deb, "Depends"))
        self.assertEqual(owners - dependency_closure(depends), set())
        # Each direct dependency is a library or a font package the program maps.
        for package in depends:
            self.assertIn(package, owners, f"{package} is a dependency that the program does not load")

    def test_started_every_way_the_installed_program_finds_its_update_files(self):
        ways = {
            "by name through PATH": lambda session, env: session.start(COMMAND, env=env, cwd=session.home),
            "through the link in /usr/bin": lambda session, env: session.start(
                os.path.join("/usr/bin", COMMAND), env=env, cwd=session.home),
            "by its absolute path": lambda session, env: session.start(PROGRAM_FILE, env=env, cwd=session.home),
            "from the desktop entry": lambda session, env: desktop_launch(session, DESKTOP_ENTRY, session.home, env),
        }
        for way, start in ways.items():
            with self.subTest(way):
                session = XSession()
                self.addCleanup(session.close)
                start(session, dict(session.env, LANGUAGE="en"))
                self.assertEqual(screen_after_ok(self, session), screens.NOT_CONNECTED)

    def test_started_by_name_from_home_it_updates_a_controller_with_the_carried_files(self):
        session = new_session(self, ARTIFACTS)
        updater = Updater(session, LinuxProgram(BIN_DIR), COMMAND, cwd=session.home)
        updater.wait_screen(screens.LANGUAGE)
        updater.press(RIGHT)
        updater.wait_screen(screens.READY)
        updater.press(RIGHT)
        updater.wait_screen(screens.COMPLETE, TRANSFER_PATIENCE_S)
        updater.press(RIGHT)
        self.assertEqual(updater.exit_status(), 0)
        result = updater.result()
        self.assertEqual((result["main"], result["usb"], result["errors"]), ("intact", "intact", "0"))


if __name__ == "__main__":
    unittest.main()
