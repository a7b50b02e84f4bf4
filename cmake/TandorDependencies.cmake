# Every outside library the build uses, as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(PORTAUDIOCPP REQUIRED IMPORTED_TARGET portaudiocpp)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
# GDBus, for the desktop's application and file-manager calls.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# GTK and Xlib, for the X11 windows that plug-in editors open into.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
find_package(X11 REQUIRED)

# Debian's PortMidi has no pkg-config file; PortTime lives inside it.
find_path(PORTMIDI_INCLUDE_DIR portmidi.h REQUIRED)
find_library(PORTMIDI_LIBRARY portmidi REQUIRED)
add_library(portmidi::portmidi UNKNOWN IMPORTED)
set_target_properties(portmidi::portmidi PROPERTIES
  IMPORTED_LOCATION ${PORTMIDI_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${PORTMIDI_INCLUDE_DIR})

# wxWidgets through wx-config: the engine links the base library alone
# (no GUI), the application the GUI libraries.
find_program(WX_CONFIG wx-config REQUIRED)
function(tandor_wx_target name libs gui)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs}
    OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WX_CONFIG} --libs ${libs}
    OUTPUT_VARIABLE ldflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  # The base library's -DwxUSE_GUI=0 would reach the application through the
  # engine and switch off every window class there: code built without the
  # GUI links wx::nogui for it instead (see below).
  list(REMOVE_ITEM cflags "-DwxUSE_GUI=0")
  separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
  add_library(${name} INTERFACE IMPORTED)
  set_target_properties(${name} PROPERTIES
    INTERFACE_COMPILE_OPTIONS "${cflags}"
    INTERFACE_LINK_LIBRARIES "${ldflags}")
endfunction()
tandor_wx_target(wx::base "base" OFF)
tandor_wx_target(wx::gui "xrc,html,xml,core,base" ON)
# For the engine and the programs built on it alone: wx headers without
# their window classes (wxApp is then the console application).
add_library(wx::nogui INTERFACE IMPORTED)
set_target_properties(wx::nogui PROPERTIES INTERFACE_COMPILE_DEFINITIONS "wxUSE_GUI=0")

find_package(GTest REQUIRED)
include(GoogleTest)
if(TANDOR_BENCH)
  find_package(benchmark REQUIRED)
endif()
