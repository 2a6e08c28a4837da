# The Windows program is one statically linked executable that needs no DLL beyond Windows'
# own: every library is taken as a static archive (MinGW-w64 ships import libraries beside
# some of them), and the compiler's own run-time libraries are linked in.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
add_link_options(-static -static-libgcc -static-libstdc++)
# The printf family of the C library as on Linux: C99 conversions (MinGW's own, not the older
# system library's) and vasprintf, which g++ declares on Linux by defining _GNU_SOURCE.
add_compile_definitions(_GNU_SOURCE __USE_MINGW_ANSI_STDIO=1)
