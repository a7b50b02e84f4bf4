# Run by `cmake --install` (through install(CODE)): the folders the install
# makes get the mode 755 whatever the installer's umask. cmake makes them
# with mkdir, which the umask trims, and CMAKE_INSTALL_DEFAULT_DIRECTORY_-
# PERMISSIONS does not change that; a root install under umask 077 would
# leave the program's resources unreadable to its users. Folders that were
# there before keep their mode.
#
# tandor_note_new_install_folders(<folder relative to the prefix>...), before
# the first file is installed: notes every folder from the prefix (DESTDIR
# included) down to each given one that does not exist yet.
# tandor_open_new_install_folders(), after the last: sets those to 755.

function(tandor_note_new_install_folders)
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(new ${TANDOR_NEW_INSTALL_FOLDERS})
  foreach(folder IN LISTS ARGN)
    if(IS_ABSOLUTE "${folder}")
      set(path "$ENV{DESTDIR}${folder}")
    else()
      set(path "${root}/${folder}")
    endif()
    while(NOT EXISTS "${path}")
      list(APPEND new "${path}")
      if(path STREQUAL root)
        break()
      endif()
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES new)
  set(TANDOR_NEW_INSTALL_FOLDERS "${new}" PARENT_SCOPE)
endfunction()

function(tandor_open_new_install_folders)
  foreach(path IN LISTS TANDOR_NEW_INSTALL_FOLDERS)
    if(IS_DIRECTORY "${path}")
      file(CHMOD "${path}" DIRECTORY_PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endfunction()
