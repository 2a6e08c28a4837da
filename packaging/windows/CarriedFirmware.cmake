# The model and firmware version of a maker's update files, for the installer's name: the model
# whose files the folder holds (updpack lets one model through), the version from the header
# the updater reads it from, MAIN's and else USB's (bytes 19, 21 and 22: "1", "0", "2" for 1.02).
# Empty when the folder holds none of them or a header has no version digits there; updpack then
# stops the build anyway. The files are read at configuration, which a change of them repeats.
function(krm_carried_firmware folder out_model out_version)
  set(models krm-a5 krm-b5 krm-tide)
  set(krm-a5 KMA5MAIN.UPD KMA5USB.UPD)
  set(krm-b5 KMB5MAIN.UPD KMB5USB.UPD)
  set(krm-tide KRM-TIDE_MAIN.UPD KRM-TIDE_USB.UPD)
  foreach(model IN LISTS models)
    foreach(name IN LISTS ${model})
      set(file ${folder}/${name})
      if(NOT EXISTS ${file} OR IS_DIRECTORY ${file})
        continue()
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
      file(READ ${file} bytes OFFSET 19 LIMIT 4 HEX)
      if(bytes MATCHES "^3([0-9])..3([0-9])3([0-9])$")
        set(${out_model} ${model} PARENT_SCOPE)
        set(${out_version} "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}${CMAKE_MATCH_3}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out_model} "" PARENT_SCOPE)
  set(${out_version} "" PARENT_SCOPE)
endfunction()
