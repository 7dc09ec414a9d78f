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
# What running a board needs, installed: the server, the replay driver, their
# manual pages, the systemd unit (checked by systemd-analyze) and its default
# file; the unit's command line starts the installed board.
if(PIKOTAMA_BOARD)
  pikotama_script_test(install_service "desktop;packaging" 300 packaging/install_service_test.sh ${CMAKE_BINARY_DIR}
                       ${PROJECT_SOURCE_DIR})
endif()
# A packager's tree: configured with the tests off, it needs none of their libraries.
pikotama_script_test(configure_without_tests packaging 120 packaging/without_tests_test.sh ${PROJECT_SOURCE_DIR})
pikotama_script_test(xvfb_window desktop 300 platform/linux/xvfb_window_test.sh $<TARGET_FILE:pikotama>)
# The Debian packages, made as `make package` makes them and checked by lintian:
# from the plain build only, as that is what gets packaged.
if(NOT PIKOTAMA_SANITIZE)
  # Two boards behind HAProxy on a PostgreSQL primary and its streaming
  # replica, one killed under load: real processes, so the plain build only.
  if(TARGET board_load)
    pikotama_script_test(board_cluster board 240 board/cluster_test.sh $<TARGET_FILE:pikotama-board>
                         $<TARGET_FILE:board_load> ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    set_tests_properties(board_cluster PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  pikotama_script_test(deb_package desktop 600 packaging/deb_package_test.sh ${CMAKE_BINARY_DIR})
  # A preloaded library logs the presents; a sanitizer's runtime must come first.
  pikotama_script_test(xvfb_laptop desktop 300 platform/linux/xvfb_laptop_test.sh $<TARGET_FILE:pikotama>
                       $<TARGET_FILE:pikotama-sim> $<TARGET_FILE:present_log>)
  # Two games played to their end through XTEST keys, and played again; the
  # first game's replay is kept in recorded/ for the other hosts' drivers.
  pikotama_script_test(xvfb_play_again "desktop;replay" 300 platform/linux/xvfb_play_again_test.sh
                       $<TARGET_FILE:pikotama> $<TARGET_FILE:pikotama-sim> $<TARGET_FILE:present_log>
                       ${CMAKE_BINARY_DIR}/recorded)
endif()

# The world score board: its store tests run on SQLite and on a throwaway
# PostgreSQL that a fixture starts for the label (initdb in a folder of
# /tmp named after this build tree, a Unix socket only) and stops after.
if(PIKOTAMA_BOARD)
  pikotama_tests(board board_server PkgConfig::HTTPLIB PkgConfig::LIBPQ PkgConfig::SQLITE3 nlohmann_json::nlohmann_json)
  target_compile_definitions(test_board PRIVATE PIKOTAMA_BOARD_EXE="$<TARGET_FILE:pikotama-board>")
  add_dependencies(test_board pikotama-board)
  string(MD5 build_tree_id ${CMAKE_BINARY_DIR})
  string(SUBSTRING ${build_tree_id} 0 12 build_tree_id)
  set(board_pg_dir /tmp/pikotama-board-pg-${build_tree_id})
  add_test(NAME board_postgres_start COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/board/postgres_fixture.sh start ${board_pg_dir})
  add_test(NAME board_postgres_stop COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/board/postgres_fixture.sh stop ${board_pg_dir})
  set_tests_properties(board_postgres_start PROPERTIES FIXTURES_SETUP board_postgres LABELS board TIMEOUT 120)
  set_tests_properties(board_postgres_stop PROPERTIES FIXTURES_CLEANUP board_postgres LABELS board TIMEOUT 60)
  # Every test of the binary may use the server (the discovered tests take
  # these properties from the directory's defaults below).
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/board_postgres.cmake)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/board_postgres.cmake CONTENT
       "foreach(t IN LISTS test_board_TESTS)\n  set_tests_properties(\${t} PROPERTIES FIXTURES_REQUIRED board_postgres ENVIRONMENT \"PIKOTAMA_TEST_POSTGRES_HOST=${board_pg_dir}\")\nendforeach()\n")
endif()
