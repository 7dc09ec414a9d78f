# Run by the install before anything is copied, with pikotama_install_dirs
# set to the destinations under the prefix. CMake makes the folders it
# installs into with a mkdir that the umask trims (its default directory
# permissions included), so under umask 077 the tree would be the
# installer's alone. Here each folder the install is about to create is made
# first, 0755; folders that already exist keep their modes (Debian makes
# /usr/local/share 2775 for the staff group).
foreach(dir IN LISTS pikotama_install_dirs)
  get_filename_component(at "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}" ABSOLUTE)
  set(missing)
  while(NOT IS_DIRECTORY "${at}")
    list(PREPEND missing "${at}")
    cmake_path(GET at PARENT_PATH parent)
    if(parent STREQUAL at)
      break()
    endif()
    set(at "${parent}")
  endwhile()
  foreach(folder IN LISTS missing)
    file(MAKE_DIRECTORY "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endforeach()
