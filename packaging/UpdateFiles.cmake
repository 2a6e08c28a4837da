# A maker's update files: -DKRM_UPDATE_FILES=<folder> has them checked first thing while CMake
# configures (CheckUpdateFiles.cmake, from the top CMakeLists.txt) and carried apart from the
# program, so that the program is the same with or without them: on Linux in a Debian package of
# their own (FirmwarePackage.cmake), on Windows in the installer. The README beside the program
# says where update files go (KRM_README_GET, per platform) and, where the program comes with
# them, which ones it carries (KRM_README_CARRIED).
set(readme ${CMAKE_CURRENT_BINARY_DIR}/README)
configure_file(${CMAKE_CURRENT_LIST_DIR}/update-files.README.in ${readme} @ONLY)
install(FILES ${readme} DESTINATION ${KRM_PROGRAM_DIR})
