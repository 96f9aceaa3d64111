# Which payment page addresses each build type accepts. Run as
#   cmake -DMODULE=<cmake/PaymentPage.cmake> -P tst_paymentpage.cmake
# Each case runs in a cmake of its own, since a refusal ends the script.
cmake_minimum_required(VERSION 3.22)
if(DEFINED CASE_BUILD_TYPE)
  include(${MODULE})
  telvin_check_payment_page("${CASE_BUILD_TYPE}" "${CASE_PAGE}")
  return()
endif()

# build type | page | accepted
set(cases
  "Release|https://odeme.telvin.example/ordakart.html|1"
  "Release|http://odeme.telvin.example/ordakart.html|0"
  "Release|https:/ordakart.html|0"
  "Release||0"
  "MinSizeRel|ftp://odeme.telvin.example/ordakart.html|0"
  "Debug|http://127.0.0.1:8080/ordakart.html|1"
  "RelWithDebInfo|http://127.0.0.1:8080/ordakart.html|1")
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 build_type)
  list(GET parts 1 page)
  list(GET parts 2 accepted)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DMODULE=${MODULE} -DCASE_BUILD_TYPE=${build_type}
            -DCASE_PAGE=${page} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc EQUAL 0)
    set(took 1)
  else()
    set(took 0)
  endif()
  if(NOT took EQUAL accepted)
    message(SEND_ERROR "${build_type} '${page}': expected accepted=${accepted}, got ${took} ${err}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT took AND NOT err MATCHES "must be an https:// address")
    message(SEND_ERROR "${build_type} '${page}': refused without the reason: ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
