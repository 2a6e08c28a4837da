# A maker's update files: -DKRM_UPDATE_FILES=<folder> has them checked first thing while CMake
# configures (CheckUpdateFiles.cmake, from the top CMakeLists.txt) and carried apart from the
# program, so that the program is the same with or without them: on Linux in a Debian package of
# their own (FirmwarePackage.cmake), on Windows in the installer. The README beside the program
# says where update files go (KRM_README_GET, per platform) and, where the program comes with
# them (KRM_CARRIES_UPDATE_FILES), which ones it carries.
set(KRM_README_CARRIED "")
if(KRM_CARRIES_UPDATE_FILES)
  set(carried "no update files")
  if(KRM_UPDATE_FILES)
    list(JOIN KRM_FIRMWARE_NAMES ", " names)
    set(carried "the ${KRM_FIRMWARE_MODEL} update files, firmware version ${KRM_FIRMWARE_VERSION}: ${names}")
  endif()
  set(KRM_README_CARRIED "This copy carries ${carried}.\n\n")
endif()
set(readme ${CMAKE_CURRENT_BINARY_DIR}/README)
configure_file(${CMAKE_CURRENT_LIST_DIR}/update-files.README.in ${readme} @ONLY)
install(FILES ${readme} DESTINATION ${KRM_PROGRAM_DIR})
