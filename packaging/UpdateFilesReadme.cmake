# Writes the README that lies beside the program, naming the update files carried.
# Variables: SUMMARY (the file with what is carried, from tools/updpack or "no update
# files"), FIRMWARE_DIR (the carried files; empty for none), TEMPLATE, OUTPUT.
file(STRINGS ${SUMMARY} KRM_CARRIED LIMIT_COUNT 1)
if(FIRMWARE_DIR)
  file(GLOB carried RELATIVE ${FIRMWARE_DIR} ${FIRMWARE_DIR}/*.UPD)
  list(SORT carried)
  list(JOIN carried ", " names)
  string(APPEND KRM_CARRIED ": ${names}")
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
