"""What `cmake --install` lays out from this build, checked as desktops, software centres and man
read it, and updpack, the check that a maker's build runs on the update files it packages, on
its own and while a maker's build is configured."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ["KRM_BUILD"]
BIN = os.environ["KRM_BIN"]
SANITIZED = bool(os.environ.get("KRM_SANITIZED"))
VERSION = os.environ["KRM_VERSION"]
SOURCE = os.path.join(HERE, "..", "..")
LATIN_FONTS = os.environ["KRM_LATIN_FONT_DIR"]
LANGUAGE_FILES = os.path.join(SOURCE, "App", "Binary")
# Language file and desktop locale (None: the entry's default).
LOCALES = {"english.txt": None, "french.txt": "fr", "german.txt": "de", "spanish.txt": "es", "italian.txt": "it",
           "dutch.txt": "nl", "russian.txt": "ru", "portuguese.txt": "pt", "simplified_chinese.txt": "zh_CN",
           "traditional_chinese.txt": "zh_TW", "korean.txt": "ko", "japanese.txt": "ja"}
FAMILY, TITLE, PURPOSE = 1, 5, 14  # places in a language file's text list
# Debian 12's C library start files carry no control-flow (CET) marking, so no program linked
# there can have it (cmake/Hardening.cmake).
HARDENING_CHECK = ("--nocfprotection",)


def language_texts(name):
    with open(os.path.join(LANGUAGE_FILES, name), encoding="utf-8-sig") as f:
        return re.findall(r'^"(.*)"\r?$', f.read().split(":STR", 1)[1], re.M)


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


class InstallTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        destdir = tempfile.mkdtemp(prefix="krm-install-")
        cls.addClassCleanup(shutil.rmtree, destdir, ignore_errors=True)
        subprocess.run(["cmake", "--install", BUILD], env=dict(os.environ, DESTDIR=destdir), check=True,
                       capture_output=True)
        cls.usr = os.path.join(destdir, "usr")
        cls.program_dir = os.path.join(cls.usr, "lib", "krm-updater")
        cls.desktop = os.path.join(cls.usr, "share", "applications", "krm-updater.desktop")
        [cls.metainfo] = [os.path.join(cls.usr, "share", "metainfo", f)
                          for f in os.listdir(os.path.join(cls.usr, "share", "metainfo"))]

    def test_the_files_go_where_the_package_puts_them(self):
        self.assertEqual(os.readlink(os.path.join(self.usr, "bin", "krm-updater")), "../lib/krm-updater/KRMUpdateProgram")
        for path in ("lib/krm-updater/KRMUpdateProgram", "lib/krm-updater/README", "lib/udev/rules.d/70-krm-updater.rules",
                     "share/man/man1/krm-updater.1", "share/icons/hicolor/scalable/apps/krm-updater.svg"):
            self.assertTrue(os.path.isfile(os.path.join(self.usr, path)), path)

    def test_it_carries_no_update_files_and_the_readme_names_the_firmware_packages(self):
        self.assertEqual([f for f in os.listdir(self.program_dir) if f.upper().endswith(".UPD")], [])
        with open(os.path.join(self.program_dir, "README")) as f:
            readme = re.sub(r"\s+", " ", f.read())
        self.assertIn("krm-updater-firmware-krm-a5", readme)
        self.assertIn("sudo apt install ./krm-updater-firmware-krm-a5_", readme)
        self.assertNotIn("sudo cp", readme)

    def test_the_latin_faces_are_links_to_the_font_packages_files(self):
        fonts = os.path.join(self.program_dir, "fonts")
        for name in ("LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"):
            with self.subTest(name):
                link = os.path.join(fonts, name)
                self.assertTrue(os.path.islink(link))
                self.assertEqual(os.readlink(link), os.path.join(LATIN_FONTS, name))

    def test_the_desktop_entry_speaks_every_language_in_its_language_files_words(self):
        with open(self.desktop, encoding="utf-8") as f:
            entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        for language_file, locale in LOCALES.items():
            with self.subTest(language_file):
                texts = language_texts(language_file)
                key = f"[{locale}]" if locale else ""
                self.assertEqual(entry[f"GenericName{key}"], texts[TITLE])
                self.assertEqual(entry[f"Comment{key}"], texts[PURPOSE].replace("%s", texts[FAMILY]))
        # One display name, the AppStream metainfo's, in every language.
        with open(self.metainfo, encoding="utf-8") as f:
            [name] = re.findall(r"<name>(.*)</name>", f.read())
        self.assertEqual([(key, value) for key, value in entry.items() if key.startswith("Name")], [("Name", name)])
        self.assertEqual(entry["Categories"], "Settings;HardwareSettings;")
        result = run("desktop-file-validate", self.desktop)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    def test_the_metainfo_is_valid_and_names_the_controllers_the_udev_rule_opens(self):
        result = run("appstreamcli", "validate", "--no-net", self.metainfo)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(self.usr, "lib", "udev", "rules.d", "70-krm-updater.rules")) as f:
            ids = re.findall(r'ATTRS\{idVendor\}=="(\w+)", ATTRS\{idProduct\}=="(\w+)"', f.read())
        with open(self.metainfo) as f:
            modaliases = re.findall(r"<modalias>(.*)</modalias>", f.read())
        self.assertEqual(len(ids), 3)
        self.assertEqual(modaliases, [f"usb:v{vendor.upper()}p{product.upper()}d*" for vendor, product in ids])

    def test_the_manual_page_reads_without_warnings(self):
        page = os.path.join(self.usr, "share", "man", "man1", "krm-updater.1")
        result = run("man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page,
                     env=dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        text = re.sub(r"\s+", " ", run("man", "-l", page, env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="200")).stdout)
        for topic in ("takes no arguments", "/usr/lib/krm-updater", "70-krm-updater.rules",
                      "krm-updater-firmware-krm-a5", "sudo apt install ./krm-updater-firmware-krm-a5_"):
            self.assertIn(topic, text)
        # It describes the installed program: the source tree's steps are the README's.
        for source_tree_step in ("scripts/", "cmake", "build/", "sudo cp"):
            self.assertNotIn(source_tree_step, text)

    def test_the_program_is_compiled_and_linked_hardened(self):
        if SANITIZED:
            self.skipTest("a sanitizer build brings its own flags")
        result = run("hardening-check", *HARDENING_CHECK, os.path.join(BIN, "KRMUpdateProgram"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class VersionTest(unittest.TestCase):
    """dpkg takes the package's version from debian/changelog, which cannot ask CMake: it must
    name the version of the build, as the README's package names must."""

    def test_the_changelog_and_the_readme_name_the_version_of_the_build(self):
        with open(os.path.join(SOURCE, "debian", "changelog"), encoding="utf-8") as f:
            latest = re.match(r"krm-updater \(([^)]+)\)", f.readline())
        self.assertIsNotNone(latest)
        self.assertEqual(latest.group(1), VERSION)
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            packages = re.findall(r"krm-updater_([^_]+)_", f.read())
        self.assertNotEqual(packages, [])
        self.assertEqual(set(packages), {VERSION})


def mkupd(folder, model, version, records=30, *options):
    subprocess.run([os.path.join(BIN, "mkupd"), *options, folder, str(model), str(version), str(records), str(records)],
                   check=True)


def damage(folder, name, offset=40):
    """Two bytes of the body changed: the trailer no longer holds the file's check value."""
    with open(os.path.join(folder, name), "r+b") as f:
        f.seek(offset)
        f.write(b"\xff\x00")


def truncate(folder, name):
    """The file cut after its header and one record, as an interrupted copy leaves it."""
    with open(os.path.join(folder, name), "r+b") as f:
        f.truncate(32 + 26)


# A maker's folder that must be refused: what, its setup, the file and the check it fails.
REFUSED_FOLDERS = [
    ("a file with a bad check value", lambda d: (mkupd(d, 1, 107), damage(d, "KMA5USB.UPD")),
     "KMA5USB.UPD", "check value"),
    ("a truncated file", lambda d: (mkupd(d, 1, 107), truncate(d, "KMA5MAIN.UPD")), "KMA5MAIN.UPD", "check value"),
    ("a demo file", lambda d: mkupd(d, 1, 107, 30, "--demo"), "KMA5MAIN.UPD", "demo marker"),
]


class UpdpackTest(unittest.TestCase):
    """The check of a maker's update files: a table of folders, each with what updpack must say."""

    def test_a_folder_passes_only_with_one_models_valid_firmware(self):
        cases = [
            # what, folder setup, the file named (None: the folder) and the failure's words (None: it passes)
            ("a model's two valid files", lambda d: mkupd(d, 1, 107), None, None),
            ("only a MAIN file", lambda d: (mkupd(d, 2, 107), os.remove(os.path.join(d, "KMB5USB.UPD"))), None, None),
            ("no update file", lambda d: open(os.path.join(d, "notes.txt"), "w").close(), None, "holds no update file"),
            *[(what, setup, name, f"fails the updater's check of update files, {check}: " if check != "demo marker"
               else "is a demo file, not firmware: its body opens with the demo marker")
              for what, setup, name, check in REFUSED_FOLDERS],
            ("files of two models", lambda d: (mkupd(d, 1, 107), mkupd(d, 3, 107)), "KRM-TIDE_MAIN.UPD",
             "is not for the KRM-A5"),
            ("version 0.00", lambda d: mkupd(d, 1, 0), None, "would serve no model"),
        ]
        for what, setup, named, failure in cases:
            with self.subTest(what):
                work = tempfile.mkdtemp(prefix="krm-updpack-")
                self.addCleanup(shutil.rmtree, work, ignore_errors=True)
                source, output, summary = (os.path.join(work, n) for n in ("source", "output", "firmware.txt"))
                os.mkdir(source)
                setup(source)
                result = run(os.path.join(BIN, "updpack"), source, output, summary)
                if failure is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    given = sorted(f for f in os.listdir(source) if f.endswith(".UPD"))
                    self.assertEqual(sorted(os.listdir(output)), given)
                    for name in given:
                        with open(os.path.join(source, name), "rb") as a, open(os.path.join(output, name), "rb") as b:
                            self.assertEqual(a.read(), b.read())
                    with open(summary) as f:
                        self.assertRegex(f.read(), r"^KRM-(A5|B5) 1\.07\n$")
                else:
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(f"{os.path.join(source, named)} {failure}" if named else failure, result.stderr)
                    self.assertFalse(os.path.exists(summary))


class MakersConfigureTest(unittest.TestCase):
    """A maker's build is refused while CMake configures, before the framework is compiled, with a
    message that names the file and the check it fails."""

    def test_a_folder_with_a_bad_file_stops_the_configuration_naming_file_and_check(self):
        for what, setup, name, check in REFUSED_FOLDERS:
            with self.subTest(what):
                work = tempfile.mkdtemp(prefix="krm-maker-")
                self.addCleanup(shutil.rmtree, work, ignore_errors=True)
                firmware, build = os.path.join(work, "firmware"), os.path.join(work, "build")
                os.mkdir(firmware)
                setup(firmware)
                started = time.monotonic()
                result = run("cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", "-Wno-dev", f"-DKRM_UPDATE_FILES={firmware}",
                             "-DBUILD_TESTING=OFF", "-DKRM_TOOLS=OFF")
                print(f"\n{what}: the configuration stopped after {time.monotonic() - started:.1f} s", file=sys.stderr)
                self.assertNotEqual(result.returncode, 0)
                said = " ".join(result.stderr.split())  # CMake wraps its messages' lines
                self.assertIn(f"{os.path.join(firmware, name)} ", said)
                self.assertIn(check, said)
                # Nothing but the check was compiled: no build files were written, and no object
                # files lie outside the check's own folder.
                self.assertFalse(os.path.exists(os.path.join(build, "build.ninja")))
                objects = [os.path.join(folder, f) for folder, _, files in os.walk(build) for f in files
                           if f.endswith(".o") and "updpack-host" not in folder]
                self.assertEqual(objects, [])


class InstallerNameTest(unittest.TestCase):
    """A maker's Windows installer is named after the firmware it carries: the model and version
    that packaging/windows/CarriedFirmware.cmake reads from the update files mkupd writes."""

    MODELS = {1: "krm-a5", 2: "krm-b5", 3: "krm-tide"}

    def carried(self, folder):
        script = os.path.join(folder, "carried.cmake")
        with open(script, "w") as f:
            f.write(f'include("{os.path.join(SOURCE, "packaging", "windows", "CarriedFirmware.cmake")}")\n'
                    f'krm_carried_firmware("{folder}" model version)\n'
                    'message("${model} ${version}")\n')
        result = run("cmake", "-P", script)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stderr.split()

    def update_files(self, model, version, main_records=3, usb_records=3):
        folder = tempfile.mkdtemp(prefix="krm-carried-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        subprocess.run([os.path.join(BIN, "mkupd"), folder, str(model), str(version), str(main_records),
                        str(usb_records)], check=True)
        return folder

    def test_each_models_files_name_their_model_and_version(self):
        for model, version in ((1, 102), (2, 210), (3, 1)):
            with self.subTest(model=model):
                expected = [self.MODELS[model], f"{version // 100}.{version % 100:02d}"]
                self.assertEqual(self.carried(self.update_files(model, version)), expected)

    def test_a_usb_file_alone_gives_its_version(self):
        self.assertEqual(self.carried(self.update_files(2, 305, main_records=0)), [self.MODELS[2], "3.05"])

    def test_a_folder_without_update_files_names_nothing(self):
        folder = tempfile.mkdtemp(prefix="krm-carried-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        self.assertEqual(self.carried(folder), [])


if __name__ == "__main__":
    unittest.main()
