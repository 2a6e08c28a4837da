# Two protections on top of Debian's hardening (cmake/DebianBuildFlags.cmake) that
# hardening-check asks for and that Debian 12's dpkg-buildflags does not give yet: stack clash
# protection, and control-flow protection where the processor has it. Given to every target,
# so that all builds of the tree still compile alike.
include(CheckCXXCompilerFlag)
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "KRM_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    add_compile_options(${flag})
  endif()
endforeach()
