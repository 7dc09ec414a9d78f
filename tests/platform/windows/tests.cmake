# The Windows build under Wine (tests/platform/windows/under_wine.sh gives the
# run its X server and keeps one Wine server up): the unit tests of every
# folder, the game's window, the recorded games against the native driver, the
# installer.
pikotama_tests(platform/cpu platform_cpu)
pikotama_tests(runtime runtime)
pikotama_tests(runtime/image runtime)
pikotama_tests(runtime/text gfx runtime)
pikotama_tests(runtime/audio runtime_audio)
pikotama_tests(platform/storage platform_storage)
pikotama_tests(platform/host platform_headless)
pikotama_tests(platform/windows platform_app_host platform_audio_out platform_headless)
# The child process of the store test that holds a lock from another process.
add_executable(pikotama-lock-holder platform/windows/lock_holder/lock_holder.cpp)
target_link_libraries(pikotama-lock-holder PRIVATE platform_storage platform_files)
add_dependencies(test_platform_windows pikotama-lock-holder)
pikotama_tests(gfx gfx)
pikotama_tests(sound sound runtime_audio)
pikotama_tests(game pikotama_game platform_headless)
pikotama_tests(tools/sim sim_core)
pikotama_tests(replay replay_check)

# The game itself on an X server: its window, a game over played with real
# keys (its sav.dat and its replay, kept in recorded/ for the cross-host test)
# in a folder named in Japanese, play again, a replay dropped on the .exe,
# the error box; then its sizes on a 768-pixel screen and its title at 96,
# 144 and 192 DPI.
pikotama_script_test(wine_window "windows;desktop" 600 platform/windows/window_test.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                     ${CMAKE_BINARY_DIR}/recorded)
pikotama_script_test(wine_window_sizes "windows;desktop" 600 platform/windows/window_sizes_test.sh
                     ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
pikotama_script_test(wine_golden_replays "windows;tools/sim" 900 tools/sim/golden_replays.sh windows
                     "${PROJECT_SOURCE_DIR}/platform/windows/wine_run.sh $<TARGET_FILE:pikotama-sim>" ${PIKOTAMA_NATIVE_SIM})
# Games recorded through each host's real input (the Linux window's under
# Xvfb, the page's in Chromium, wine_window's) played by the native, wasm and
# Windows replay drivers: the same trace from every one. The Windows suite
# runs last in `make test`, after the suites that record the other two; a
# build that was not made is skipped, saying so.
get_filename_component(native_build ${PIKOTAMA_NATIVE_SIM} DIRECTORY)
get_filename_component(native_build ${native_build} DIRECTORY)
find_program(NODE_EXECUTABLE node)
if(NOT NODE_EXECUTABLE)
  set(NODE_EXECUTABLE node)
endif()
pikotama_script_test(cross_host_replays "windows;tools/sim" 900 tools/sim/cross_host_replays.sh
                     -r ${native_build}/recorded/linux-window.pkr
                     -r ${PROJECT_SOURCE_DIR}/build-web/recorded/page.pkr
                     -r ${CMAKE_BINARY_DIR}/recorded/windows-window.pkr
                     -d "native ${PIKOTAMA_NATIVE_SIM}"
                     -d "wasm ${NODE_EXECUTABLE} ${PROJECT_SOURCE_DIR}/build-web/pikotama-sim.js"
                     -d "windows ${PROJECT_SOURCE_DIR}/platform/windows/wine_run.sh $<TARGET_FILE:pikotama-sim>")
set_tests_properties(cross_host_replays PROPERTIES DEPENDS wine_window)
# The zip and the installer, made first (`make windows-package`).
pikotama_script_test(wine_installer "windows;packaging" 900 packaging/windows/installer_test.sh ${CMAKE_BINARY_DIR})
# Each starts a desktop of its own on the one Wine server.
# The sizes' test sets the prefix's DPI while it runs.
set_tests_properties(wine_window wine_window_sizes wine_installer PROPERTIES RESOURCE_LOCK wine_desktop)
