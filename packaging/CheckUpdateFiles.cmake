# Checks the update files of KRM_UPDATE_FILES while CMake configures, before anything is
# compiled: tools/updpack, the updater's own validation without the framework, built for this
# machine (for a cross build too) in a few seconds. A folder that fails stops the configuration
# with updpack's message, which names the file and the check it fails.
# Sets KRM_FIRMWARE_MODEL ("KRM-A5"), KRM_FIRMWARE_VERSION ("1.07") and KRM_FIRMWARE_NAMES (the
# files carried) and KRM_FIRMWARE_DIR, the folder the checked files are copied into.
set(KRM_FIRMWARE_DIR ${CMAKE_BINARY_DIR}/update-files)
set(checker_dir ${CMAKE_BINARY_DIR}/updpack-host)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}/tools/updpack -B ${checker_dir}
                        -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT failed)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${checker_dir}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
endif()
if(failed)
  message(FATAL_ERROR "Cannot build tools/updpack, the check of update files:\n${log}")
endif()

# Any change in the folder, a file added or one rewritten, runs the check again.
file(GLOB given CONFIGURE_DEPENDS ${KRM_UPDATE_FILES}/*)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${given})
set(summary ${CMAKE_BINARY_DIR}/firmware.txt)
file(REMOVE ${summary})
execute_process(COMMAND ${checker_dir}/bin/updpack ${KRM_UPDATE_FILES} ${KRM_FIRMWARE_DIR} ${summary}
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE message)
if(failed)
  string(STRIP "${message}" message)
  message(FATAL_ERROR "${message}")
endif()
file(STRINGS ${summary} carried LIMIT_COUNT 1)
string(REPLACE " " ";" carried "${carried}")
list(GET carried 0 KRM_FIRMWARE_MODEL)
list(GET carried 1 KRM_FIRMWARE_VERSION)
file(GLOB KRM_FIRMWARE_NAMES RELATIVE ${KRM_FIRMWARE_DIR} ${KRM_FIRMWARE_DIR}/*.UPD)
list(SORT KRM_FIRMWARE_NAMES)
