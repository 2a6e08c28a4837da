# krm_windows_icon(SVG ICO): a rule that draws the desktop icon SVG at the sizes Windows shows
# (lists and title bars up to the large tiles; the largest kept as PNG, as Windows stores it)
# and packs them into the icon file ICO.
set(KRM_ICON_SIZES 16 24 32 48 64 256) # smallest to largest

function(krm_windows_icon svg ico)
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  find_program(ICOTOOL icotool REQUIRED)
  get_filename_component(folder ${ico} DIRECTORY)
  list(GET KRM_ICON_SIZES -1 largest)
  set(drawn)
  set(commands)
  foreach(size IN LISTS KRM_ICON_SIZES)
    set(png ${folder}/icon-${size}.png)
    list(APPEND commands COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg})
    if(size EQUAL largest)
      list(APPEND drawn -r ${png})
    else()
      list(APPEND drawn ${png})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${ico} ${commands} COMMAND ${ICOTOOL} -c -o ${ico} ${drawn}
    DEPENDS ${svg} COMMENT "Drawing the icon ${ico}" VERBATIM)
endfunction()
