# Settings of the Windows build (packaging/windows/mingw-w64.cmake, build-win/).
# The programs are self-contained: the C and C++ runtimes and the thread
# library are linked in, so they import only the system's own DLLs.
add_link_options(-static)
# C99 printf formats (%zu, %lld) in the C library's place.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)

# FreeType from the same checked source as the browser build.
include(platform/text/freetype_source.cmake)
