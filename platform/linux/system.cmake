# The Linux desktop build (build/ and the sanitizer and fuzz builds): the
# system's own libraries through pkg-config.
set(PIKOTAMA_ISA x86)
set(PIKOTAMA_DEV_TOOLS ON)
set(PIKOTAMA_BOARD ON)  # the world score board server (board/)
set(PIKOTAMA_PACKAGING packaging)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_package(GIF REQUIRED)  # the replay driver's animations
find_package(PNG REQUIRED)  # its pictures and the desktop icons
# FreeType as the text runtime links it.
add_library(pikotama_freetype INTERFACE)
target_link_libraries(pikotama_freetype INTERFACE PkgConfig::FREETYPE)
