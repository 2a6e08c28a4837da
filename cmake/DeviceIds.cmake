# The USB ids of the controller family. One place for them: the HID backend's table and the
# udev rule are both generated from these values.
set(KRM_USB_VENDOR_ID  "0x1209" CACHE STRING "USB vendor id shared by all controller models")
set(KRM_USB_PRODUCT_A5   "0x0001" CACHE STRING "USB product id of the KRM-A5")
set(KRM_USB_PRODUCT_B5   "0x0002" CACHE STRING "USB product id of the KRM-B5")
set(KRM_USB_PRODUCT_TIDE "0x0003" CACHE STRING "USB product id of the KRM-TIDE")

set(KRM_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/DeviceIds.h.in ${KRM_GENERATED_DIR}/DeviceIds.h @ONLY)

# An id as four hexadecimal digits without a prefix, in lower case ("1209", "000a"), as sysfs
# and the kernel's modalias write them (the latter in upper case).
function(krm_usb_id_digits out value)
  math(EXPR number "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" digits "${number}")
  string(TOLOWER "${digits}" digits)
  string(LENGTH "${digits}" length)
  while(length LESS 4)
    string(PREPEND digits "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(${out} "${digits}" PARENT_SCOPE)
endfunction()
