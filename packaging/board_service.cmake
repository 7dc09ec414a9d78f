# Run by the install of the board's component, with pikotama_service_in (the
# templates' folder), pikotama_service_out (a folder of the build's),
# pikotama_unit_dir, pikotama_sbin_dir and pikotama_game_data_dir set. The
# prefix is the install's, known only now: the unit is written for it. The
# default file goes where the prefix keeps its configuration, /etc for /usr
# as GNUInstallDirs has it, else PREFIX/etc. (file(INSTALL) adds DESTDIR.)
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
  set(etc /etc)
else()
  set(etc "${prefix}/etc")
endif()
set(DEFAULT_FILE "${etc}/default/pikotama-board")
set(SBINDIR "${prefix}/${pikotama_sbin_dir}")
set(GAME_DIR "${prefix}/${pikotama_game_data_dir}")
configure_file("${pikotama_service_in}/pikotama-board.service.in" "${pikotama_service_out}/pikotama-board.service"
               @ONLY)

set(pikotama_install_dirs "${etc}/default")
cmake_path(RELATIVE_PATH pikotama_install_dirs BASE_DIRECTORY "${prefix}")
include("${CMAKE_CURRENT_LIST_DIR}/make_install_dirs.cmake")
file(INSTALL "${pikotama_service_out}/pikotama-board.service" DESTINATION "${prefix}/${pikotama_unit_dir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${pikotama_service_in}/pikotama-board.default" DESTINATION "${etc}/default"
     RENAME pikotama-board FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
