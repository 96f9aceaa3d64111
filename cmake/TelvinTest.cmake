# telvin_add_test(NAME name SOURCES ... LIBS ... [GUI] [TIMEOUT s] [SCREENS file.json ...])
# Registers a QtTest executable with CTest. GUI tests run on the offscreen platform; with
# SCREENS, once more per offscreen screen description (size, pixel ratio), as name_<file>.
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
  set(runs ${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${args})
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
    set_tests_properties(${run} PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_CACHE_HOME=${home}/.cache")
  endforeach()
endfunction()

# telvin_test_variant(name suffix VAR=value ...): test `name` once more as name_suffix, in
# a home of its own, with the given environment added (the same cases run another way:
# on PostgreSQL, over TLS).
function(telvin_test_variant name suffix)
  get_test_property(${name} TIMEOUT timeout)
  set(run ${name}_${suffix})
  add_test(NAME ${run} COMMAND ${name})
  set(home ${CMAKE_CURRENT_BINARY_DIR}/${run}.home)
  file(MAKE_DIRECTORY ${home})
  set(extra "")
  foreach(setting ${ARGN})
    string(APPEND extra ";${setting}")
  endforeach()
  set_tests_properties(${run} PROPERTIES TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;XDG_CACHE_HOME=${home}/.cache${extra}")
endfunction()
