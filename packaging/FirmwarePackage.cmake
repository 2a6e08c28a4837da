# The Debian package of a maker's update files, krm-updater-firmware-<model>, versioned by the
# firmware's version: its source package is laid out here while CMake configures, from the
# templates in firmware/ and the files CheckUpdateFiles.cmake passed, and
#   cmake --build <build folder> --target firmware-package
# builds it, without compiling anything, into <build folder>/packaging/firmware-package/.
# Installed, it puts the update files beside the program, and removing it takes them away.
set(KRM_FIRMWARE_MAINTAINER "KRM Updater developers <developers@krm-updater.example>" CACHE STRING
  "Maintainer of the firmware package")
string(TIMESTAMP year "%Y" UTC)
set(KRM_FIRMWARE_COPYRIGHT "${year} the controller's maker" CACHE STRING
  "Copyright holder of the update files, for the firmware package's copyright file")
set(KRM_FIRMWARE_LICENSE "The controller's maker distributes these update files for use with KRM Updater." CACHE STRING
  "Terms of the update files, for the firmware package's copyright file")

string(TOLOWER "krm-updater-firmware-${KRM_FIRMWARE_MODEL}" KRM_FIRMWARE_PACKAGE)
list(JOIN KRM_FIRMWARE_NAMES ", " KRM_FIRMWARE_NAMES_TEXT)
# The changelog's date sets the date of every file in the package: SOURCE_DATE_EPOCH, when
# given, makes it the same on every build.
string(TIMESTAMP KRM_FIRMWARE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(templates ${CMAKE_CURRENT_LIST_DIR}/firmware)
set(work ${CMAKE_CURRENT_BINARY_DIR}/firmware-package)
set(tree ${work}/${KRM_FIRMWARE_PACKAGE})
file(REMOVE_RECURSE ${work})
foreach(name IN ITEMS control changelog copyright)
  configure_file(${templates}/${name}.in ${tree}/debian/${name} @ONLY)
endforeach()
file(COPY ${templates}/rules ${templates}/source DESTINATION ${tree}/debian)
list(TRANSFORM KRM_FIRMWARE_NAMES PREPEND "firmware/" OUTPUT_VARIABLE carried)
list(JOIN carried " " carried)
file(WRITE ${tree}/debian/install "${carried} usr/${KRM_PROGRAM_DIR}\n")
file(COPY ${KRM_FIRMWARE_DIR}/ DESTINATION ${tree}/firmware)

set(KRM_FIRMWARE_DEB ${work}/${KRM_FIRMWARE_PACKAGE}_${KRM_FIRMWARE_VERSION}_all.deb)
list(TRANSFORM KRM_FIRMWARE_NAMES PREPEND "${tree}/firmware/" OUTPUT_VARIABLE carried_files)
add_custom_command(OUTPUT ${KRM_FIRMWARE_DEB}
  COMMAND dpkg-buildpackage -us -uc -b
  WORKING_DIRECTORY ${tree}
  DEPENDS ${carried_files}
  COMMENT "Building the firmware package ${KRM_FIRMWARE_PACKAGE} ${KRM_FIRMWARE_VERSION}"
  VERBATIM)
add_custom_target(firmware-package DEPENDS ${KRM_FIRMWARE_DEB})
