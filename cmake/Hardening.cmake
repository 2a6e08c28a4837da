# Two protections on top of Debian's hardening (cmake/DebianBuildFlags.cmake) that
# hardening-check looks for and that Debian 12's dpkg-buildflags does not give yet (later
# releases do): stack clash protection, and control-flow protection where the processor has
# it. Debian 12's C library start files carry no control-flow marking, so the linker leaves it
# off the program there and hardening-check is asked not to require it; the code is ready for
# a system whose start files have it. Given to every target, so that all builds of the tree
# still compile alike.
# Not for the Windows build: MinGW-w64's gcc 12 stops with an internal error on stack clash
# protection in functions that throw, and hardening-check reads ELF programs only.
if(WIN32)
  return()
endif()
include(CheckCXXCompilerFlag)
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "KRM_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    add_compile_options(${flag})
  endif()
endforeach()
