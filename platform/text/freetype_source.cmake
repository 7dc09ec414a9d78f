# FreeType built from source, for the builds no system package serves: the
# browser (wasm) and Windows (mingw-w64, linked statically). The source is
# Debian's own package of FreeType with Debian's patches, the version the
# Linux build links (libfreetype6's source), so every host draws its text
# with the same code.
#
# Fetched once into the build folder, with apt and nothing of the system's
# apt state changed: a sources file of the build's own (deb-src, the same
# archives, suites and signing key as the system's), its own lists and
# cache. apt checks the source package against the archive's signed index
# before a file of it is kept, and dpkg-source checks it again as it
# unpacks it and applies Debian's patches. Offline, PIKOTAMA_FREETYPE_SOURCE
# names an unpacked tree or a folder holding the source package's files
# (`apt-get source --download-only freetype`).
set(PIKOTAMA_FREETYPE_SOURCE "" CACHE PATH
    "FreeType's source for the browser and Windows builds: an unpacked tree, or a folder with Debian's freetype_*.dsc and its files (default: fetched with apt)")
set(FT_SYSTEM_SOURCES /etc/apt/sources.list.d/debian.sources)

# The version wanted: libfreetype6's, where it is installed; else the
# newest the archive has.
set(FT_VERSION "")
find_program(DPKG_QUERY dpkg-query)
if(DPKG_QUERY)
  execute_process(COMMAND ${DPKG_QUERY} -W -f=\${source:Version} libfreetype6
                  OUTPUT_VARIABLE FT_VERSION RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    set(FT_VERSION "")
  endif()
endif()

# Unpacks the source package whose .dsc is `dsc` into `tree`, with Debian's
# patches; a tree unpacked from the same .dsc before is kept.
function(pikotama_unpack_freetype dsc tree)
  get_filename_component(name ${dsc} NAME)
  if(EXISTS ${tree}/src/base/ftbase.c AND EXISTS ${tree}.from)
    file(READ ${tree}.from unpacked)
    if(unpacked STREQUAL name)
      return()
    endif()
  endif()
  find_program(DPKG_SOURCE dpkg-source REQUIRED)  # dpkg-dev
  file(REMOVE_RECURSE ${tree} ${tree}.from ${tree}.new)
  execute_process(COMMAND ${DPKG_SOURCE} --require-strong-checksums --no-copy -x ${dsc} ${tree}.new
                  RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${tree}.new/src/base/ftbase.c)
    message(FATAL_ERROR "dpkg-source -x ${dsc} failed:\n${log}")
  endif()
  file(RENAME ${tree}.new ${tree})
  file(WRITE ${tree}.from ${name})
endfunction()

# Fetches Debian's freetype source package (FT_VERSION when set) into `dir`
# and sets `dsc` in the caller to its .dsc.
function(pikotama_fetch_freetype dir dsc_var)
  if(NOT EXISTS ${FT_SYSTEM_SOURCES})
    message(FATAL_ERROR "FreeType's source is fetched from the archives of ${FT_SYSTEM_SOURCES}, which does not exist: "
                        "give the source with -DPIKOTAMA_FREETYPE_SOURCE=DIR")
  endif()
  find_program(APT_GET apt-get REQUIRED)
  set(apt ${dir}/apt)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${apt}/sources.list.d ${apt}/lists/partial ${apt}/cache/archives/partial ${dir}/package)
  # The system's stanzas as they are, each for source packages.
  file(READ ${FT_SYSTEM_SOURCES} sources)
  string(REGEX REPLACE "(^|\n)Types:[^\n]*" "\\1Types: deb-src" sources "${sources}")
  file(WRITE ${apt}/sources.list.d/pikotama-freetype.sources "${sources}")
  set(options -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=${apt}/sources.list.d
      -o Dir::State::Lists=${apt}/lists -o Dir::Cache=${apt}/cache -o APT::Get::Only-Source=true)
  set(package freetype)
  if(FT_VERSION)
    set(package freetype=${FT_VERSION})
  endif()
  message(STATUS "Fetching Debian's ${package} source package with apt")
  execute_process(COMMAND ${APT_GET} ${options} update
                  RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(rc EQUAL 0)
    execute_process(COMMAND ${APT_GET} ${options} source --download-only ${package}
                    WORKING_DIRECTORY ${dir}/package RESULT_VARIABLE rc OUTPUT_VARIABLE source_log ERROR_VARIABLE source_log)
    string(APPEND log "${source_log}")
  endif()
  file(GLOB dsc ${dir}/package/freetype_*.dsc)
  list(LENGTH dsc found)
  if(NOT rc EQUAL 0 OR NOT found EQUAL 1)
    message(FATAL_ERROR "apt-get could not fetch ${package}'s source package (offline? then "
                        "-DPIKOTAMA_FREETYPE_SOURCE=DIR):\n${log}")
  endif()
  set(${dsc_var} ${dsc} PARENT_SCOPE)
endfunction()

set(ft_unpacked ${CMAKE_BINARY_DIR}/freetype-source)
if(PIKOTAMA_FREETYPE_SOURCE)
  file(GLOB given_dsc ${PIKOTAMA_FREETYPE_SOURCE}/freetype_*.dsc)
  list(LENGTH given_dsc found)
  if(EXISTS ${PIKOTAMA_FREETYPE_SOURCE}/src/base/ftbase.c)
    set(FT_ROOT ${PIKOTAMA_FREETYPE_SOURCE})
  elseif(found EQUAL 1)
    pikotama_unpack_freetype(${given_dsc} ${ft_unpacked})
    set(FT_ROOT ${ft_unpacked})
  else()
    message(FATAL_ERROR "PIKOTAMA_FREETYPE_SOURCE=${PIKOTAMA_FREETYPE_SOURCE} holds neither FreeType's source "
                        "(src/base/ftbase.c) nor one freetype_*.dsc")
  endif()
else()
  # The tree kept from an earlier configure, while it is the version wanted.
  set(kept "")
  if(EXISTS ${ft_unpacked}.from)
    file(READ ${ft_unpacked}.from kept)
  endif()
  string(REGEX REPLACE "^[0-9]+:" "" plain_version "${FT_VERSION}")  # no epoch in file names
  if(NOT EXISTS ${ft_unpacked}/src/base/ftbase.c OR (FT_VERSION AND NOT kept STREQUAL "freetype_${plain_version}.dsc"))
    pikotama_fetch_freetype(${CMAKE_BINARY_DIR}/freetype-download dsc)
    pikotama_unpack_freetype(${dsc} ${ft_unpacked})
    file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/freetype-download)  # the unpacked tree is what is kept
  endif()
  set(FT_ROOT ${ft_unpacked})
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
