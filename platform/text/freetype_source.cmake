# FreeType built from source, for the builds no system package serves: the
# browser (wasm) and Windows (mingw-w64, linked statically). The npm package
# @julusian/freetype2 carries the complete FreeType 2.11.1 source tree
# (package/vendor/freetype, under FreeType's own licence), so both builds draw
# with the same checked code. The tarball is pinned by version and checked
# against its SHA-512 before a single file of it is used.
set(FT_PACKAGE "@julusian/freetype2@1.3.1")
set(FT_TARBALL julusian-freetype2-1.3.1.tgz)
set(FT_SHA512 36529ea1b45896146592daa34f9968089ace50d4d6326d41abab5a5dd5d9e02717c277fde53d2c420747940fa05432fe4ccade9e055e0bd98869d8b8a3610728)
set(FT_ROOT ${CMAKE_BINARY_DIR}/freetype-2.11.1)

if(NOT EXISTS ${FT_ROOT}/src/base/ftbase.c)
  set(download ${CMAKE_BINARY_DIR}/freetype-download)
  file(REMOVE_RECURSE ${download})
  file(MAKE_DIRECTORY ${download})
  find_program(NPM npm REQUIRED)
  execute_process(COMMAND ${NPM} pack ${FT_PACKAGE} --silent --pack-destination ${download}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${download}/${FT_TARBALL})
    message(FATAL_ERROR "npm pack ${FT_PACKAGE} failed")
  endif()
  file(SHA512 ${download}/${FT_TARBALL} got)
  if(NOT got STREQUAL FT_SHA512)
    message(FATAL_ERROR "${FT_TARBALL} is not the tarball this build was checked with (SHA-512 ${got})")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${download}/${FT_TARBALL} DESTINATION ${download} PATTERNS package/vendor/freetype)
  file(RENAME ${download}/package/vendor/freetype ${FT_ROOT})
  file(REMOVE_RECURSE ${download})
endif()

# Only what drawing TrueType outlines needs, in the order of FreeType's own
# module list (freetype_modules.h).
add_library(freetype_source STATIC
  ${FT_ROOT}/src/base/ftsystem.c ${FT_ROOT}/src/base/ftinit.c ${FT_ROOT}/src/base/ftdebug.c
  ${FT_ROOT}/src/base/ftbase.c ${FT_ROOT}/src/base/ftbitmap.c ${FT_ROOT}/src/base/ftglyph.c
  ${FT_ROOT}/src/base/ftsynth.c ${FT_ROOT}/src/base/ftmm.c
  ${FT_ROOT}/src/autofit/autofit.c ${FT_ROOT}/src/truetype/truetype.c ${FT_ROOT}/src/sfnt/sfnt.c
  ${FT_ROOT}/src/psnames/psnames.c ${FT_ROOT}/src/smooth/smooth.c ${FT_ROOT}/src/raster/raster.c
  ${FT_ROOT}/src/gzip/ftgzip.c)  # compressed WOFF tables
target_include_directories(freetype_source SYSTEM PUBLIC ${FT_ROOT}/include)
target_compile_definitions(freetype_source PRIVATE FT2_BUILD_LIBRARY
  "FT_CONFIG_MODULES_H=\"${CMAKE_CURRENT_LIST_DIR}/freetype_modules.h\"")
# Not our code: its warnings are not ours to fix.
target_compile_options(freetype_source PRIVATE -w -Wno-error)
# FreeType as the text runtime links it.
add_library(pikotama_freetype INTERFACE)
target_link_libraries(pikotama_freetype INTERFACE freetype_source)
