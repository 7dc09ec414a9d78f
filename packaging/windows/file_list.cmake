# The installer's lists of files, made from the staged game (STAGE) when the
# package is built: INSTALL_LIST puts each file in place, REMOVE_LIST deletes
# exactly those files and then each of their folders, deepest first, only if
# it is empty. So the uninstaller never removes what it did not write: a
# player's own files in the folder, sav.dat and settings.txt stay.
#   cmake -DSTAGE=dir -DINSTALL_LIST=install.nsh -DREMOVE_LIST=remove.nsh -P file_list.cmake
file(GLOB_RECURSE files RELATIVE "${STAGE}" LIST_DIRECTORIES false "${STAGE}/*")
list(SORT files)
set(install "")
set(remove "")
set(folders "")
set(current "-")
foreach(f IN LISTS files)
  get_filename_component(folder "${f}" DIRECTORY)
  string(REPLACE "/" "\\" winFile "${f}")
  string(REPLACE "/" "\\" winFolder "${folder}")
  if(NOT folder STREQUAL current)
    set(current "${folder}")
    if(folder STREQUAL "")
      string(APPEND install "SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "SetOutPath \"$INSTDIR\\${winFolder}\"\n")
      # Every level, so that each is removed when it empties.
      while(NOT folder STREQUAL "")
        list(APPEND folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
      endwhile()
    endif()
  endif()
  string(APPEND install "File \"${STAGE}/${f}\"\n")
  string(APPEND remove "Delete \"$INSTDIR\\${winFile}\"\n")
endforeach()
list(REMOVE_DUPLICATES folders)
# Deepest first: a longer path sorts after its parent, so the reverse order
# empties children before their parents.
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" winFolder "${folder}")
  string(APPEND remove "RMDir \"$INSTDIR\\${winFolder}\"\n")
endforeach()
string(APPEND install "SetOutPath \"$INSTDIR\"\n")
file(WRITE "${INSTALL_LIST}" "${install}")
file(WRITE "${REMOVE_LIST}" "${remove}")
