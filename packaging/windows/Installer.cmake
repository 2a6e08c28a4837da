# Builds the Windows installer (cmake -P): lays out the program's folder in STAGE — the program
# without its debugging information, its font folder, README.txt, LICENSE.txt, the update files
# of FIRMWARE_DIR if any — lists its files and folders for installer.nsi and runs makensis.
# Variables: STRIP, PROGRAM (the built program), FONTS (its font folder), README, FIRMWARE_DIR (may be empty), STAGE,
# VERSION, OUTFILE, ICON (the product's icon, the installer's and the uninstaller's too),
# LICENSE (the program's licence: shown on the installer's licence page and installed beside
# the program), FIRMWARE_LICENSE (the terms of the update files, the same way; may be empty).
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
get_filename_component(program_name ${PROGRAM} NAME)
execute_process(COMMAND ${STRIP} -o ${STAGE}/${program_name} ${PROGRAM} COMMAND_ERROR_IS_FATAL ANY)
file(COPY ${FONTS}/ DESTINATION ${STAGE}/fonts)
# Texts with Windows' line ends: Windows' own editor is the one a double-click opens them with.
function(krm_windows_text from to)
  file(READ ${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${to} "${text}")
endfunction()
krm_windows_text(${README} ${STAGE}/README.txt)
krm_windows_text(${LICENSE} ${STAGE}/LICENSE.txt)
set(firmware_license "")
if(FIRMWARE_LICENSE)
  krm_windows_text(${FIRMWARE_LICENSE} ${STAGE}/FIRMWARE-LICENSE.txt)
  set(firmware_license -DFIRMWARE_LICENSE=${STAGE}/FIRMWARE-LICENSE.txt)
endif()
if(FIRMWARE_DIR)
  file(GLOB firmware ${FIRMWARE_DIR}/*.UPD)
  file(COPY ${firmware} DESTINATION ${STAGE})
endif()

# Each file into its folder; on removal the files, then the folders they emptied, deepest first.
file(GLOB_RECURSE files RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
set(install "!macro InstallFiles\n")
set(remove "!macro RemoveFiles\n")
set(folders)
set(folder "")
foreach(name IN LISTS files)
  get_filename_component(in ${name} DIRECTORY)
  if(NOT in STREQUAL folder)
    set(folder "${in}")
    string(REPLACE "/" "\\" windows_folder "${folder}")
    if(folder STREQUAL "")
      string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "  SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
      list(APPEND folders "${windows_folder}")
    endif()
  endif()
  string(REPLACE "/" "\\" windows_name "${name}")
  string(APPEND install "  File \"${STAGE}/${name}\"\n")
  string(APPEND remove "  Delete \"$INSTDIR\\${windows_name}\"\n")
endforeach()
string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
list(REVERSE folders)
foreach(windows_folder IN LISTS folders)
  string(APPEND remove "  RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()
file(WRITE ${STAGE}.nsh "${install}!macroend\n${remove}!macroend\n")

find_program(MAKENSIS makensis REQUIRED)
execute_process(COMMAND ${MAKENSIS} -V2 -DVERSION=${VERSION} -DPROGRAM=${program_name} -DFILES=${STAGE}.nsh
                        -DICON=${ICON} -DLICENSE=${STAGE}/LICENSE.txt ${firmware_license} -DOUTFILE=${OUTFILE}
                        ${CMAKE_CURRENT_LIST_DIR}/installer.nsi
                COMMAND_ERROR_IS_FATAL ANY)
