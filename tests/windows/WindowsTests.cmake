# The Windows build's tests: the platform-neutral suites cross-built and run by ctest under Wine,
# each in a prefix of its own copied from a template (wine-run.sh). The template is made once,
# by the first test run that finds it missing or out of date (wine-prefix.sh).
set(krm_windows_test_dirs UpdateFiles Transfer Emulator Engine Loader Text UI SleepInhibitor Device FontFolders)
set(krm_windows_tests UpdateFilesTest FirmwareTransferTest ControllerEmulatorTest EmulatedHidBackendTest
  EngineTest FaultMatrixTest ImageLoaderTest PrintfStringTest ControlsTest ScreensTest SleepInhibitorTest
  HidDeviceInfoTest FontFoldersTest)

set(KRM_WINE_TEMPLATE "$ENV{HOME}/.cache/krm-updater/wine-template" CACHE PATH
  "The Wine prefix every Windows test starts from a copy of")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${KRM_WINE_TEMPLATE})
add_test(NAME WinePrefix COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh ${KRM_WINE_TEMPLATE})
set_tests_properties(WinePrefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)

# Debian ships GoogleTest as sources: built here with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gmock)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()

# The program end to end under Wine, driven from Linux by the harness of the Linux program's
# end-to-end tests (tests/EndToEnd): krm-demo and mkupd of the Linux build, Xvfb with openbox,
# xdotool. Screenshots of failures go to test-artifacts/.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME WindowsEndToEndTest
  COMMAND ${Python3_EXECUTABLE} -m unittest -v windows_test
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/EndToEnd)
set_tests_properties(WindowsEndToEndTest PROPERTIES
  ENVIRONMENT "KRM_BIN=${CMAKE_BINARY_DIR}/bin;KRM_LINUX_BIN=${KRM_LINUX_BUILD}/bin;KRM_WINE_TEMPLATE=${KRM_WINE_TEMPLATE};KRM_ARTIFACTS=${CMAKE_BINARY_DIR}/test-artifacts"
  FIXTURES_REQUIRED wine_prefix TIMEOUT 900 LABELS window)

# The installer as a user meets it: installed silently, an update with the installed program,
# uninstalled; and a maker's build that carries update files.
add_test(NAME InstallerTest
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/installer_test.py ${CMAKE_BINARY_DIR})
set_tests_properties(InstallerTest PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 600 LABELS window)

# The HID backend's device tests: the Linux test owns the emulated bus and drives the Windows
# probe, which runs under Wine on that bus (umockdev-wrapper: Wine's services start inside it).
find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)
add_test(NAME WineHidTest COMMAND ${UMOCKDEV_WRAPPER} ${KRM_LINUX_BUILD}/tests/WineHidTest/WineHidTest)
set_tests_properties(WineHidTest PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 900 ENVIRONMENT
  "KRM_HID_PROBE=$<TARGET_FILE:HidProbe>;KRM_WINE_RUN=${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;KRM_WINE_TEMPLATE=${KRM_WINE_TEMPLATE}")
