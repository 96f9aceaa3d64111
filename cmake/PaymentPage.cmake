# The card payment page carries the dealer's account and balance: a build that goes to
# dealers must reach it over https. Debug builds keep the demo's local http page.
function(telvin_release_build build_type out)
  if(build_type MATCHES "^(Release|MinSizeRel)$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(telvin_check_payment_page build_type page)
  telvin_release_build("${build_type}" release)
  if(release AND NOT page MATCHES "^https://[^/]")
    message(FATAL_ERROR
      "TELVIN_PAYMENT_PAGE must be an https:// address in a ${build_type} build, not '${page}'")
  endif()
endfunction()
