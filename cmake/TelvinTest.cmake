# Every test runs as a dealer's PC does: Turkish locale, and only the fonts that
# scripts/setup installs (tests/support/fonts.conf.in).
set(TELVIN_FONT_CACHE ${PROJECT_BINARY_DIR}/tests/fontcache)
configure_file(${PROJECT_SOURCE_DIR}/tests/support/fonts.conf.in
  ${PROJECT_BINARY_DIR}/tests/fonts.conf @ONLY)
set(TELVIN_TEST_LOCALE tr_TR.UTF-8)

# The environment of one test run in the home `home`, then the settings in ARGN.
function(telvin_test_environment out home)
  set(env "QT_QPA_PLATFORM=offscreen" "QTWEBENGINE_DISABLE_SANDBOX=1"
    "LANG=${TELVIN_TEST_LOCALE}" "LC_ALL=${TELVIN_TEST_LOCALE}"
    "FONTCONFIG_FILE=${PROJECT_BINARY_DIR}/tests/fonts.conf"
    "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config" "XDG_DATA_HOME=${home}/.local/share"
    "XDG_CACHE_HOME=${home}/.cache" ${ARGN})
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

# telvin_add_test(NAME name SOURCES ... LIBS ... [GUI] [TIMEOUT s] [SCREENS file.json ...])
# Registers a QtTest executable with CTest. GUI tests run on the offscreen platform; with
# SCREENS, once per offscreen screen description (size, pixel ratio), as name_<file>.
function(telvin_add_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;SCREENS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test telvin_testsupport ${T_LIBS})
  set(args)
  if(T_GUI)
    set(args -platform offscreen)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # With SCREENS the test runs on those screens only.
  set(runs)
  if(NOT T_SCREENS)
    set(runs ${T_NAME})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${args})
  endif()
  foreach(screen ${T_SCREENS})
    get_filename_component(variant ${screen} NAME_WE)
    add_test(NAME ${T_NAME}_${variant} COMMAND ${T_NAME} -platform
      offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/${screen})
    list(APPEND runs ${T_NAME}_${variant})
  endforeach()
  foreach(run ${runs})
    # A home of its own: tests that run side by side never share settings or data files,
    # and none touches the real user's folders.
    set(home ${CMAKE_CURRENT_BINARY_DIR}/${run}.home)
    file(MAKE_DIRECTORY ${home})
    telvin_test_environment(env ${home})
    set_tests_properties(${run} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  endforeach()
endfunction()

# telvin_test_variant(name suffix VAR=value ...): test `name` once more as name_suffix, in
# a home of its own, with the given environment added (the same cases run another way:
# on PostgreSQL, over TLS, in another locale).
function(telvin_test_variant name suffix)
  get_test_property(${name} TIMEOUT timeout)
  set(run ${name}_${suffix})
  add_test(NAME ${run} COMMAND ${name})
  set(home ${CMAKE_CURRENT_BINARY_DIR}/${run}.home)
  file(MAKE_DIRECTORY ${home})
  telvin_test_environment(env ${home} ${ARGN})
  set_tests_properties(${run} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${env}")
endfunction()
