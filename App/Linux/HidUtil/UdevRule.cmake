# The udev rule that opens the controllers' hidraw nodes to the user at the seat. It is
# generated from the same cache variables as the backend's id table (cmake/DeviceIds.cmake),
# installed by `cmake --install`, and its file name is the one the backend names when a node
# cannot be opened. The number keeps it ahead of 73-seat-late.rules, which applies uaccess.
set(KRM_UDEV_RULE 70-krm-updater.rules)

# udev compares sysfs text: four lower-case hex digits without a prefix ("1209").
krm_usb_id_digits(KRM_UDEV_VENDOR ${KRM_USB_VENDOR_ID})
krm_usb_id_digits(KRM_UDEV_PRODUCT_A5 ${KRM_USB_PRODUCT_A5})
krm_usb_id_digits(KRM_UDEV_PRODUCT_B5 ${KRM_USB_PRODUCT_B5})
krm_usb_id_digits(KRM_UDEV_PRODUCT_TIDE ${KRM_USB_PRODUCT_TIDE})

configure_file(${CMAKE_CURRENT_LIST_DIR}/${KRM_UDEV_RULE}.in ${KRM_GENERATED_DIR}/${KRM_UDEV_RULE} @ONLY)
install(FILES ${KRM_GENERATED_DIR}/${KRM_UDEV_RULE} DESTINATION lib/udev/rules.d COMPONENT udev)
target_compile_definitions(krm_device PRIVATE KRM_UDEV_RULE="${KRM_UDEV_RULE}")
