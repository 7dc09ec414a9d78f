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

# The game itself on an X server: its window, a game over's sav.dat in a
# folder named in Japanese, the error box.
pikotama_script_test(wine_window "windows;desktop" 600 platform/windows/window_test.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
pikotama_script_test(wine_golden_replays "windows;tools/sim" 900 tools/sim/golden_replays.sh windows
                     "${PROJECT_SOURCE_DIR}/platform/windows/wine_run.sh $<TARGET_FILE:pikotama-sim>" ${PIKOTAMA_NATIVE_SIM})
# The zip and the installer, made first (`make windows-package`).
pikotama_script_test(wine_installer "windows;packaging" 900 packaging/windows/installer_test.sh ${CMAKE_BINARY_DIR})
# Each starts a desktop of its own on the one Wine server.
set_tests_properties(wine_window wine_installer PROPERTIES RESOURCE_LOCK wine_desktop)
