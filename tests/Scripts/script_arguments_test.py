"""scripts/build.sh and scripts/windows.sh: which folder they build in and which arguments reach
CMake, the build tool and ctest. The scripts run from a copy of the tree's scripts/ in which
setup.sh and mingw-libraries.sh do nothing, and cmake and ctest are stand-ins on PATH that note
each call (and, for a configuration, make the folder as CMake would)."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("KRM_SOURCE", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

STAND_IN = r'''#!/usr/bin/env python3
import json, os, sys
with open(os.environ["KRM_CALLS"], "a") as log:
    log.write(json.dumps([os.path.basename(sys.argv[0])] + sys.argv[1:]) + "\n")
if "-B" in sys.argv:
    folder = sys.argv[sys.argv.index("-B") + 1]
    os.makedirs(folder, exist_ok=True)
    for name in ("build.ninja", "CMakeCache.txt"):
        open(os.path.join(folder, name), "a").close()
'''


class ScriptArgumentsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="krm-scripts-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        scripts = os.path.join(self.root, "scripts")
        os.makedirs(scripts)
        for name in ("build.sh", "windows.sh"):
            shutil.copy(os.path.join(SOURCE, "scripts", name), scripts)
        for name in ("setup.sh", "mingw-libraries.sh"):
            with open(os.path.join(scripts, name), "w") as f:
                f.write("exit 0\n")
        tools = os.path.join(self.root, "tools")
        os.makedirs(tools)
        for name in ("cmake", "ctest"):
            path = os.path.join(tools, name)
            with open(path, "w") as f:
                f.write(STAND_IN)
            os.chmod(path, 0o755)
        self.calls = os.path.join(self.root, "calls")
        self.env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], KRM_CALLS=self.calls,
                        XDG_CACHE_HOME=os.path.join(self.root, "cache"))
        self.env.pop("KRM_LINUX_BUILD", None)
        self.env.pop("KRM_WINE_TEMPLATE", None)

    def run_script(self, name, *arguments):
        """The calls of cmake and ctest that one run of the script made."""
        if os.path.exists(self.calls):
            os.remove(self.calls)
        run = subprocess.run(["bash", os.path.join(self.root, "scripts", name), *arguments], env=self.env,
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        if not os.path.exists(self.calls):
            return []
        with open(self.calls) as f:
            return [json.loads(line) for line in f]

    @staticmethod
    def configurations(calls):
        return [call for call in calls if call[0] == "cmake" and "-S" in call]

    @staticmethod
    def builds(calls):
        return [call for call in calls if call[0] == "cmake" and "--build" in call]

    @staticmethod
    def folder_of(call):
        return call[call.index("-B") + 1] if "-B" in call else call[call.index("--build") + 1]

    @staticmethod
    def after(call, argument):
        return call[call.index(argument) + 1:] if argument in call else []

    def test_a_target_without_a_folder_builds_in_build(self):
        calls = self.run_script("build.sh", "--target", "demo")
        self.assertEqual([self.folder_of(c) for c in self.configurations(calls)], ["build"])
        self.assertEqual([self.folder_of(c) for c in self.builds(calls)], ["build"])
        self.assertEqual(self.after(self.builds(calls)[0], "--target"), ["demo"])
        self.assertFalse(os.path.exists(os.path.join(self.root, "--target")))

    def test_a_configured_folder_is_built_with_its_targets_and_not_configured_again(self):
        self.run_script("build.sh", "--target", "demo")
        calls = self.run_script("build.sh", "--target", "KRMUpdateProgram", "mkupd")
        self.assertEqual(self.configurations(calls), [])
        self.assertEqual(len(self.builds(calls)), 1)
        self.assertEqual(self.folder_of(self.builds(calls)[0]), "build")
        self.assertEqual(self.after(self.builds(calls)[0], "--target"), ["KRMUpdateProgram", "mkupd"])

    def test_a_folder_then_cmake_arguments_then_targets(self):
        calls = self.run_script("build.sh", "elsewhere", "-DKRM_TOOLS=OFF", "--target", "updpack")
        configured = self.configurations(calls)
        self.assertEqual([self.folder_of(c) for c in configured], ["elsewhere"])
        self.assertEqual(configured[0][-1], "-DKRM_TOOLS=OFF")
        self.assertEqual(self.folder_of(self.builds(calls)[0]), "elsewhere")
        self.assertEqual(self.after(self.builds(calls)[0], "--target"), ["updpack"])

    def test_cmake_arguments_without_a_folder_configure_build_again(self):
        self.run_script("build.sh", "--target", "demo")
        calls = self.run_script("build.sh", "-DKRM_SANITIZE=address")
        configured = self.configurations(calls)
        self.assertEqual([self.folder_of(c) for c in configured], ["build"])
        self.assertEqual(configured[0][-1], "-DKRM_SANITIZE=address")
        self.assertNotIn("--target", self.builds(calls)[0])
        self.assertFalse(os.path.exists(os.path.join(self.root, "-DKRM_SANITIZE=address")))

    def windows_configuration(self, calls):
        windows = [c for c in self.configurations(calls) if any(a.startswith("-DCMAKE_TOOLCHAIN_FILE=") for a in c)]
        self.assertEqual(len(windows), 1, calls)
        return windows[0]

    def test_the_windows_command_passes_cmake_arguments_through(self):
        folder = os.path.join(self.root, "firmware")
        calls = self.run_script("windows.sh", f"-DKRM_UPDATE_FILES={folder}", "-DBUILD_TESTING=OFF")
        configured = self.windows_configuration(calls)
        self.assertEqual(self.folder_of(configured), "build-windows")
        self.assertEqual(configured[-2:], [f"-DKRM_UPDATE_FILES={folder}", "-DBUILD_TESTING=OFF"])
        self.assertIn("build-windows", [self.folder_of(c) for c in self.builds(calls)])
        self.assertEqual([c[c.index("--test-dir") + 1] for c in calls if c[0] == "ctest"], ["build-windows"])
        self.assertFalse(os.path.exists(os.path.join(self.root, f"-DKRM_UPDATE_FILES={folder}")))

    def test_the_windows_command_in_a_folder_of_its_own(self):
        calls = self.run_script("windows.sh", "build-maker", "-DKRM_TOOLS=OFF")
        configured = self.windows_configuration(calls)
        self.assertEqual(self.folder_of(configured), "build-maker")
        self.assertEqual(configured[-1], "-DKRM_TOOLS=OFF")
        # Its Linux tools still come from the Linux build folder.
        self.assertIn(f"-DKRM_LINUX_BUILD={os.path.join(self.root, 'build')}", configured)
        self.assertEqual([c[c.index("--test-dir") + 1] for c in calls if c[0] == "ctest"], ["build-maker"])

    def test_the_windows_command_alone(self):
        calls = self.run_script("windows.sh")
        configured = self.windows_configuration(calls)
        self.assertEqual(self.folder_of(configured), "build-windows")
        self.assertTrue(configured[-1].startswith("-DKRM_LINUX_BUILD="), configured)


if __name__ == "__main__":
    unittest.main()
