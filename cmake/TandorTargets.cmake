# tandor_library(name DIR dir [EXCLUDE regex] [LIBS ...]): a static library of
# every source below one folder of src/ (less those matching EXCLUDE), with
# src/ as its public include root so that other code includes "support/...",
# "platform/...", "engine/...", "app/...".
function(tandor_library name)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# Every test's time limit, in seconds: a test that hangs fails within it and
# names itself instead of using up the run. A test that may rightly take
# longer sets its own and says why. Listing a binary's tests gets the same
# (a GUI binary starts a display for it, which a starved machine can hold up
# for over a minute).
set(TANDOR_TEST_TIMEOUT 180)

# tandor_test(name [DIR dir] [SOURCES ...] [LIBS ...] [LABELS ...] [GUI]
#             [JACK_SERVER]): one GoogleTest binary of every test source in a
# folder and the sources named; GUI tests run each on its own X display.
# OWN_MAIN: the folder brings its own main() (GUI tests start wx themselves).
# JACK_SERVER: some of its tests play through the run's JACK server (the
# ctest fixture "jack_server" starts it); tests that stop or kill a server
# use one of their own.
function(tandor_test name)
  cmake_parse_arguments(ARG "GUI;OWN_MAIN;JACK_SERVER" "DIR" "LIBS;LABELS;SOURCES" ${ARGN})
  set(sources)
  if(ARG_DIR)
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  endif()
  list(APPEND sources ${ARG_SOURCES})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # Tests load the test plug-ins: build them first.
  if(TARGET tandor_test_plugins)
    add_dependencies(${name} tandor_test_plugins)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Two single-valued properties: gtest_discover_tests splits list values
  # apart, which would shift every property after them.
  set(props ENVIRONMENT "TANDOR_TEST_PLUGINS=${TANDOR_TEST_PLUGIN_DIR}"
            ENVIRONMENT_MODIFICATION "TANDOR_RESOURCES=set:${PROJECT_SOURCE_DIR}/resources")
  set(prefix)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
    # A labelled binary may rerun another binary's test sources: its own
    # prefix keeps the test names apart.
    set(prefix "${name}.")
  endif()
  if(ARG_GUI)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "xvfb-run;-a")
  endif()
  if(ARG_JACK_SERVER)
    list(APPEND props FIXTURES_REQUIRED jack_server)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${TANDOR_TEST_TIMEOUT} TEST_PREFIX "${prefix}"
    PROPERTIES ${props} TIMEOUT ${TANDOR_TEST_TIMEOUT})
endfunction()
