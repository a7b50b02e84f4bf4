# Installs the built program twice and checks the trees: once into a user's
# prefix (no root, as ~/.local), once staged through DESTDIR with the prefix
# /usr, as packaging does. Each tree must hold exactly the expected files,
# all under the prefix, and no empty folder. Both run under the umask 077 of
# a careful installer: still every folder and file must be readable by all
# (folders 755, the program 755, the other files 644).
#
#   cmake -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch> -DWITH_DOCS=ON|OFF -P CheckInstall.cmake

set(expected
  bin/tandor
  share/applications/tandor.desktop
  share/mime/packages/tandor.xml
  lib/udev/rules.d/70-tandor-drumkits.rules)
foreach(n RANGE 1 11)
  list(APPEND expected share/tandor/resources/Click${n}_Hard.wav share/tandor/resources/Click${n}_Soft.wav)
endforeach()
foreach(size 16 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/tandor.png)
endforeach()
if(WITH_DOCS)
  list(APPEND expected "share/doc/tandor/Quillfen tandor Manual.pdf"
                       "share/doc/tandor/About 32-bit and 64-bit Modes.pdf")
endif()
list(SORT expected)

# Every file (relative to root) and every empty folder under root.
function(check_tree root prefix what)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
  set(expected_here)
  foreach(f IN LISTS expected)
    list(APPEND expected_here "${prefix}${f}")
  endforeach()
  list(SORT found)
  list(SORT expected_here)
  if(NOT found STREQUAL expected_here)
    set(missing ${expected_here})
    list(REMOVE_ITEM missing ${found})
    set(extra ${found})
    list(REMOVE_ITEM extra ${expected_here})
    message(FATAL_ERROR "${what}: missing [${missing}], not expected [${extra}]")
  endif()
  file(GLOB_RECURSE folders LIST_DIRECTORIES true ${root}/*)
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${folder})
      file(GLOB content ${folder}/*)
      if(NOT content)
        message(FATAL_ERROR "${what}: empty folder ${folder}")
      endif()
    endif()
  endforeach()
  execute_process(COMMAND find ${root} -mindepth 1 -printf "%m %y %P\\n"
    RESULT_VARIABLE result OUTPUT_VARIABLE listing)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what}: cannot list the tree")
  endif()
  string(REPLACE "\n" ";" entries "${listing}")
  foreach(entry IN LISTS entries)
    if(entry STREQUAL "")
      continue()
    endif()
    string(REGEX MATCH "^([0-7]+) (.) (.*)$" parsed "${entry}")
    set(mode ${CMAKE_MATCH_1})
    set(kind ${CMAKE_MATCH_2})
    set(name ${CMAKE_MATCH_3})
    if(kind STREQUAL "d" OR name STREQUAL "${prefix}bin/tandor")
      set(wanted 755)
    else()
      set(wanted 644)
    endif()
    if(NOT mode STREQUAL wanted)
      message(FATAL_ERROR "${what}: ${name} has the mode ${mode}, not ${wanted}")
    endif()
  endforeach()
  file(STRINGS ${root}/${prefix}share/applications/tandor.desktop icon_line REGEX "^Icon=")
  if(NOT icon_line STREQUAL "Icon=tandor")
    message(FATAL_ERROR "${what}: the desktop entry names no icon tandor (${icon_line})")
  endif()
endfunction()

function(install_into what)
  execute_process(COMMAND sh -c "umask 077 && exec \"$0\" \"$@\"" ${CMAKE_COMMAND} --install ${BUILD_DIR} ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what}: cmake --install failed:\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})

# A user's own prefix.
set(user_prefix ${WORK_DIR}/home/.local)
install_into("user prefix" --prefix ${user_prefix})
check_tree(${user_prefix} "" "user prefix")

# Staged for a package: everything lands under DESTDIR/usr.
set(stage ${WORK_DIR}/stage)
set(ENV{DESTDIR} ${stage})
install_into("DESTDIR" --prefix /usr)
unset(ENV{DESTDIR})
check_tree(${stage} "usr/" "DESTDIR")

# A folder that was there before keeps its mode; the install opens only
# the folders it made.
set(kept_prefix ${WORK_DIR}/kept)
file(MAKE_DIRECTORY ${kept_prefix}/share)
file(CHMOD ${kept_prefix}/share DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
install_into("existing folder" --prefix ${kept_prefix})
execute_process(COMMAND stat -c %a ${kept_prefix}/share ${kept_prefix}/share/tandor
  OUTPUT_VARIABLE modes OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\n" " " modes "${modes}")
if(NOT modes STREQUAL "750 755")
  message(FATAL_ERROR "existing folder: share and share/tandor have the modes ${modes}, not 750 755")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
