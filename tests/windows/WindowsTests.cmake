# The Windows build's tests: the platform-neutral suites cross-built and run by ctest under Wine,
# each in a prefix of its own copied from a template (wine-run.sh). The template is made once,
# by the first test run that finds it missing or out of date (wine-prefix.sh).
set(krm_windows_test_dirs UpdateFiles Transfer Emulator Engine Loader Text Device)
set(krm_windows_tests UpdateFilesTest FirmwareTransferTest ControllerEmulatorTest EmulatedHidBackendTest
  EngineTest FaultMatrixTest ImageLoaderTest PrintfStringTest HidDeviceInfoTest)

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

# The Linux side of the tests under Wine (the emulated bus, krm-demo, mkupd), built by
# scripts/windows.sh in the Linux build folder.
set(KRM_LINUX_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH "The Linux build folder whose tools drive the tests under Wine")

# The HID backend's device tests: the Linux test owns the emulated bus and drives the Windows
# probe, which runs under Wine on that bus (umockdev-wrapper: Wine's services start inside it).
find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)
add_test(NAME WineHidTest COMMAND ${UMOCKDEV_WRAPPER} ${KRM_LINUX_BUILD}/tests/WineHidTest/WineHidTest)
set_tests_properties(WineHidTest PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 900 ENVIRONMENT
  "KRM_HID_PROBE=$<TARGET_FILE:HidProbe>;KRM_WINE_RUN=${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;KRM_WINE_TEMPLATE=${KRM_WINE_TEMPLATE}")
