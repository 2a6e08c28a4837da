# KRM_SANITIZE=address,undefined or KRM_SANITIZE=thread builds every target, JUCE included,
# with those sanitizers, so that reports are not lost in uninstrumented framework code.
set(KRM_SANITIZE "" CACHE STRING "Comma-separated sanitizers for the whole build (empty: none)")
if(KRM_SANITIZE)
  add_compile_options(-fsanitize=${KRM_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KRM_SANITIZE})
  if(KRM_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
