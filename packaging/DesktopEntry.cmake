# The desktop entry: its Name the product's display name, the one the AppStream metainfo gives
# (KRM_DISPLAY_NAME), and its GenericName and Comment in every language of the program, in the
# words of the language files themselves (App/Binary): the program title, and the sentence that
# says what an update does, the family name in place of the model.
set(KRM_LANGUAGE_FILES_DIR ${CMAKE_SOURCE_DIR}/App/Binary)
# Language file and desktop locale; the first is the entry's default.
set(KRM_DESKTOP_LANGUAGES
  english "" french fr german de spanish es italian it dutch nl russian ru portuguese pt
  simplified_chinese zh_CN traditional_chinese zh_TW korean ko japanese ja)
set(KRM_FAMILY_INDEX 1)
set(KRM_TITLE_INDEX 5)
set(KRM_PURPOSE_INDEX 14)

# Entry `index` of a language file's :STR section: the text between the first double quote of
# its line and the last (the language files use no escapes).
function(krm_language_text out file index)
  file(STRINGS ${file} lines ENCODING UTF-8 LENGTH_MINIMUM 1 REGEX "^\"")
  list(GET lines ${index} line)
  string(REGEX REPLACE "^\"(.*)\"[\r]*$" "\\1" text "${line}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(KRM_DESKTOP_NAMES "")
set(KRM_DESKTOP_COMMENTS "")
list(LENGTH KRM_DESKTOP_LANGUAGES count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET KRM_DESKTOP_LANGUAGES ${i} language)
  list(GET KRM_DESKTOP_LANGUAGES ${j} locale)
  set(file ${KRM_LANGUAGE_FILES_DIR}/${language}.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  krm_language_text(family ${file} ${KRM_FAMILY_INDEX})
  krm_language_text(title ${file} ${KRM_TITLE_INDEX})
  krm_language_text(purpose ${file} ${KRM_PURPOSE_INDEX})
  string(REPLACE "%s" "${family}" purpose "${purpose}")
  set(key "")
  if(locale)
    set(key "[${locale}]")
  endif()
  string(APPEND KRM_DESKTOP_NAMES "GenericName${key}=${title}\n")
  string(APPEND KRM_DESKTOP_COMMENTS "Comment${key}=${purpose}\n")
endforeach()

set(KRM_DESKTOP_ENTRY ${CMAKE_CURRENT_BINARY_DIR}/krm-updater.desktop)
configure_file(${CMAKE_CURRENT_LIST_DIR}/krm-updater.desktop.in ${KRM_DESKTOP_ENTRY} @ONLY)
