# The browser build: the blend kernels and the blend surface in wasm under
# node (the SSE2 set against the formulas), the recorded games by the wasm
# driver against the native one, then the page in the system's Chromium
# (playwright-core from tests/web/package-lock.json): the page itself, the
# site as a visitor meets it (the first visit over a slow link, installing,
# offline, a new build, the stored score's way out), the installed site
# against misbehaving hosts and broken updates, two pages taking turns on the
# stored score, a phone's touches and a game controller, what makes it
# comfortable, its layout on every screen, playing again after a game over,
# the games it keeps, watches and shares, every kind of link to a game
# (fresh and with the site kept), the games it sends to a real board and
# watches from it, and the board's own page and its form.
add_executable(test_gfx_web ${CMAKE_CURRENT_SOURCE_DIR}/gfx/abitmap_test.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/gfx/blend_kernels_test.cpp)
target_link_libraries(test_gfx_web PRIVATE gfx GTest::gtest GTest::gtest_main)
target_compile_definitions(test_gfx_web PRIVATE PIKOTAMA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_options(test_gfx_web PRIVATE ${PIKOTAMA_NODE_PROGRAM})
set_target_properties(test_gfx_web PROPERTIES OUTPUT_NAME test_gfx RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_test(NAME test_gfx_web COMMAND test_gfx_web --gtest_brief=1)
set_tests_properties(test_gfx_web PROPERTIES LABELS "web;gfx" TIMEOUT 600)

find_program(NODE_EXECUTABLE node REQUIRED)
pikotama_script_test(web_golden_replays "web;tools/sim" 900 tools/sim/golden_replays.sh wasm
                     "${NODE_EXECUTABLE} $<TARGET_FILE:pikotama-sim>" ${PIKOTAMA_NATIVE_SIM})

# The browser tests' one dependency, installed once before them.
add_test(NAME web_npm_ci COMMAND npm ci --no-audit --no-fund --loglevel=error
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/web)
set_tests_properties(web_npm_ci PROPERTIES LABELS web FIXTURES_SETUP web_npm TIMEOUT 600)
set(site ${CMAKE_BINARY_DIR}/site)
foreach(suite browser site update tabs phone comfort layout again replay links access today board board_form)
  set(args ${site})
  if(suite STREQUAL "site" OR suite STREQUAL "links")
    list(APPEND args ${PIKOTAMA_NATIVE_SIM})
  elseif(suite STREQUAL "today")
    list(APPEND args ${PIKOTAMA_NATIVE_SIM})
  elseif(suite STREQUAL "replay")
    # The page's game, recorded through Chromium's keys, is left for the
    # other hosts' drivers to replay (recorded/page.pkr).
    list(APPEND args ${PIKOTAMA_NATIVE_SIM} ${CMAKE_BINARY_DIR}/recorded/page.pkr $<TARGET_FILE:pikotama-sim>)
  elseif(suite MATCHES "^board")
    list(APPEND args ${PIKOTAMA_NATIVE_BOARD})
  elseif(suite STREQUAL "layout")
    # The screenshots of every screen size, kept for a reader.
    list(APPEND args ${CMAKE_BINARY_DIR}/layout-screenshots)
  endif()
  add_test(NAME web_${suite} COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/web/${suite}_test.mjs ${args})
  # One Chromium at a time: the timing of the page's frames is measured.
  # CMAKE seals the new builds the tests serve (seal_site.cmake).
  set_tests_properties(web_${suite} PROPERTIES LABELS "web;browser" FIXTURES_REQUIRED web_npm RESOURCE_LOCK chromium
                       TIMEOUT 900 ENVIRONMENT CMAKE=${CMAKE_COMMAND})
endforeach()
