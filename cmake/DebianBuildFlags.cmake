# Every build of this tree is compiled and linked as the Debian package is: with the flags of
# dpkg-buildflags and all of Debian's hardening (fortify, stack protector, full RELRO with
# immediate binding; the compiler makes position-independent executables by default).
# Under dpkg-buildpackage the flags arrive in the environment, debhelper having added CPPFLAGS
# to the compilers' flags (CMake reads no CPPFLAGS); any other build takes them here in the
# same form and, like the package, with the build type "None", whose flags are these alone.
# So a build from source is as hardened as the package, and the package build finds the
# objects of the other builds of the same sources in ccache.
# A builder's own CFLAGS/CXXFLAGS/LDFLAGS or CMAKE_CXX_FLAGS are left as they are, and the
# sanitizer and fuzzing builds bring their own. Included before project(), which reads the
# environment.
set(KRM_DEBIAN_HARDENING "hardening=+all")

# A cross build (a toolchain file, such as the Windows one) is no Debian program: its linker
# knows none of these ELF options, and its toolchain file brings its own flags.
if(NOT KRM_SANITIZE AND NOT KRM_FUZZ AND NOT CMAKE_TOOLCHAIN_FILE AND NOT DEFINED ENV{CXXFLAGS}
   AND NOT DEFINED CMAKE_CXX_FLAGS)
  find_program(KRM_DPKG_BUILDFLAGS dpkg-buildflags)
  if(KRM_DPKG_BUILDFLAGS)
    function(krm_dpkg_buildflags out name)
      # From the top of the sources, as debhelper asks: the file prefix map names that folder.
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${KRM_DEBIAN_HARDENING}
                ${KRM_DPKG_BUILDFLAGS} --get ${name}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
      set(${out} "${value}" PARENT_SCOPE)
    endfunction()
    krm_dpkg_buildflags(cppflags CPPFLAGS)
    foreach(language C CXX)
      krm_dpkg_buildflags(flags ${language}FLAGS)
      set(ENV{${language}FLAGS} "${flags} ${cppflags}")
    endforeach()
    krm_dpkg_buildflags(ldflags LDFLAGS)
    set(ENV{LDFLAGS} "${ldflags}")
    if(NOT CMAKE_BUILD_TYPE)
      set(CMAKE_BUILD_TYPE None CACHE STRING "" FORCE)
    endif()
  endif()
endif()
