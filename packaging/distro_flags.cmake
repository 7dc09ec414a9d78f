# The distribution's build flags, as dpkg-buildflags gives them to every
# Debian package: _FORTIFY_SOURCE, the strong stack protector, format checks,
# RELRO and BIND_NOW (hardening=+all; DEB_*FLAGS_APPEND and the like still
# count). Included by the top CMakeLists.txt before any target, for the tree
# the packages are built from. The source folder is where the file-prefix map
# starts, so the programs hold no path of the machine that built them.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(${kind} UNIX_COMMAND "${flags}")
endforeach()
add_compile_options(${CPPFLAGS})
foreach(flag IN LISTS CFLAGS)
  add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
endforeach()
foreach(flag IN LISTS CXXFLAGS)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
endforeach()
add_link_options(${LDFLAGS})
