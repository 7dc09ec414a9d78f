# The Linux desktop build runs every folder.
pikotama_tests(platform/cpu platform_cpu)
pikotama_tests(runtime runtime)
pikotama_tests(runtime/image runtime)
pikotama_tests(runtime/text gfx runtime)
pikotama_tests(runtime/audio runtime_audio)
pikotama_tests(platform/storage platform_storage)
pikotama_tests(platform/posix platform_storage)
pikotama_tests(platform/host platform_headless)
pikotama_tests(platform/linux platform_app_host platform_headless)
pikotama_tests(gfx gfx)
pikotama_tests(sound sound runtime_audio)
pikotama_tests(game pikotama_game platform_headless platform_audio_out)
# ...and the executable, run as a player runs it.
add_dependencies(test_game pikotama)
target_compile_definitions(test_game PRIVATE PIKOTAMA_GAME_EXE="$<TARGET_FILE:pikotama>")
pikotama_tests(tools/assets asset_tools runtime)
pikotama_tests(tools/sim sim_core GIF::GIF PNG::PNG)
pikotama_tests(replay replay_check)

# The game on a desktop: the installed tree (its layout, the desktop
# validators, a relocated start) and the real window under Xvfb and openbox.
pikotama_script_test(install_tree desktop 300 packaging/install_tree_test.sh ${CMAKE_BINARY_DIR})
pikotama_script_test(xvfb_window desktop 300 platform/linux/xvfb_window_test.sh $<TARGET_FILE:pikotama>)
# The Debian package, made as `make package` makes it and checked by lintian:
# from the plain build only, as that is what gets packaged.
if(NOT PIKOTAMA_SANITIZE)
  pikotama_script_test(deb_package desktop 600 packaging/deb_package_test.sh ${CMAKE_BINARY_DIR})
  # A preloaded library times the presents; a sanitizer's runtime must come first.
  pikotama_script_test(xvfb_laptop desktop 300 platform/linux/xvfb_laptop_test.sh $<TARGET_FILE:pikotama>
                       $<TARGET_FILE:pikotama-sim> $<TARGET_FILE:present_log>)
endif()
