# Settings of the browser build, configured with emcmake (build-web/).
# Every x86 SIMD path the game uses is SSE2, which emscripten compiles to
# wasm's 128-bit SIMD; wider kernels are left out of this build (gfx/).
# Errors travel as C++ exceptions to the error box, so catching them is on.
add_compile_options(-msimd128 -msse2 -fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)

set(PIKOTAMA_ISA wasm)
set(PIKOTAMA_DEV_TOOLS OFF)
set(PIKOTAMA_PACKAGING web)
# Programs for node (the replay driver, tools, tests) run on the real file
# system with the native command line.
set(PIKOTAMA_NODE_PROGRAM -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sENVIRONMENT=node -sEXIT_RUNTIME=1)

# FreeType from source; the page ships its licence (web/).
include(platform/text/freetype_source.cmake)
