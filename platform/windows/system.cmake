# Settings of the Windows build (platform/windows/mingw-w64.cmake, build-win/).
# The programs are self-contained: the C and C++ runtimes and the thread
# library are linked in, so they import only the system's own DLLs.
add_link_options(-static)
# C99 printf formats (%zu, %lld) in the C library's place.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)

set(PIKOTAMA_ISA x86)
set(PIKOTAMA_DEV_TOOLS OFF)
set(PIKOTAMA_PACKAGING packaging/windows)

# FreeType from the same checked source as the browser build.
include(platform/text/freetype_source.cmake)

# The game's resources (pikotama.rc): its icon, made from dat/icon.bmp at
# build time, its manifest (per-monitor DPI awareness, no elevation) and its
# version. game/CMakeLists.txt adds them to pikotama.exe.
enable_language(RC)
find_program(SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)  # Debian's, with Pillow
find_program(ICOTOOL icotool REQUIRED)
set(PIKOTAMA_ICO ${CMAKE_BINARY_DIR}/platform/windows/pikotama.ico)
set(ico_png ${CMAKE_BINARY_DIR}/platform/windows/icon-32.png)
add_custom_command(OUTPUT ${PIKOTAMA_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/platform/windows
  COMMAND ${SYSTEM_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/assets/icon_png.py ${CMAKE_SOURCE_DIR}/dat/icon.bmp 32 ${ico_png}
  COMMAND ${ICOTOOL} -c -o ${PIKOTAMA_ICO} ${ico_png}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/assets/icon_png.py ${CMAKE_SOURCE_DIR}/dat/icon.bmp
  VERBATIM)
add_custom_target(windows_icon DEPENDS ${PIKOTAMA_ICO})
set(PIKOTAMA_PROGRAM_KIND WIN32)
set(PIKOTAMA_PROGRAM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/pikotama.rc)
set_source_files_properties(${PIKOTAMA_PROGRAM_SOURCES} PROPERTIES OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/pikotama.manifest)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_BINARY_DIR}/platform/windows -I${CMAKE_CURRENT_LIST_DIR}")
