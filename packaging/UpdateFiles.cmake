# A maker's build carries its controller's firmware: -DKRM_UPDATE_FILES=<folder> puts the
# update files of that folder beside the program, in the install tree and in the package (on
# Windows, in the installer). tools/updpack (KRM_UPDPACK: the target, or on Windows the Linux
# build's program) checks them first with the updater's own validation; a file that fails it, a
# folder without update files or files of two models stop the build with a message naming
# them. The README beside the program, and the package's description (debian/rules reads
# firmware.txt), name the model and version carried.
set(KRM_UPDATE_FILES "" CACHE PATH "Folder whose update files go beside the program (empty: none)")

set(KRM_FIRMWARE_SUMMARY ${CMAKE_CURRENT_BINARY_DIR}/firmware.txt)
set(KRM_FIRMWARE_DIR ${CMAKE_CURRENT_BINARY_DIR}/update-files)
set(readme_script ${CMAKE_CURRENT_LIST_DIR}/UpdateFilesReadme.cmake)
set(readme_template ${CMAKE_CURRENT_LIST_DIR}/update-files.README.in)
set(readme ${CMAKE_CURRENT_BINARY_DIR}/README)

if(KRM_UPDATE_FILES)
  # Globbed so that a change in the folder runs the check again.
  file(GLOB given CONFIGURE_DEPENDS ${KRM_UPDATE_FILES}/*)
  add_custom_command(OUTPUT ${KRM_FIRMWARE_SUMMARY}
    COMMAND ${KRM_UPDPACK} ${KRM_UPDATE_FILES} ${KRM_FIRMWARE_DIR} ${KRM_FIRMWARE_SUMMARY}
    DEPENDS ${KRM_UPDPACK} ${given}
    COMMENT "Checking the update files in ${KRM_UPDATE_FILES}"
    VERBATIM)
  add_custom_command(OUTPUT ${readme}
    COMMAND ${CMAKE_COMMAND} -DSUMMARY=${KRM_FIRMWARE_SUMMARY} -DFIRMWARE_DIR=${KRM_FIRMWARE_DIR}
            -DTEMPLATE=${readme_template} -DOUTPUT=${readme} -DPROJECT_NAME=${PROJECT_NAME}
            -DKRM_README_COPY=${KRM_README_COPY} -DKRM_README_START=${KRM_README_START}
            -P ${readme_script}
    DEPENDS ${KRM_FIRMWARE_SUMMARY} ${readme_template} ${readme_script}
    VERBATIM)
  add_custom_target(update_files ALL DEPENDS ${readme})
  install(DIRECTORY ${KRM_FIRMWARE_DIR}/ DESTINATION ${KRM_PROGRAM_DIR})
else()
  file(WRITE ${KRM_FIRMWARE_SUMMARY} "no update files\n")
  set(SUMMARY ${KRM_FIRMWARE_SUMMARY})
  set(FIRMWARE_DIR "")
  set(TEMPLATE ${readme_template})
  set(OUTPUT ${readme})
  include(${readme_script})
endif()
install(FILES ${readme} DESTINATION ${KRM_PROGRAM_DIR})
