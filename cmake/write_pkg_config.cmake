# Writes zorapi.pc for the prefix being installed to (run by cmake --install).
# With the library directory under the prefix, the file finds the prefix from
# its own place (${pcfiledir}), so the installed tree may be moved as a
# whole; a directory given as an absolute path is written as given.
if(IS_ABSOLUTE "${ZORAPI_PC_LIBDIR}")
  set(prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up "/prefix/${ZORAPI_PC_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(prefix "\${pcfiledir}/${up}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${ZORAPI_PC_${kind}}")
    set(ZORAPI_PC_${kind}_PATH "${ZORAPI_PC_${kind}}")
  else()
    set(ZORAPI_PC_${kind}_PATH "\${prefix}/${ZORAPI_PC_${kind}}")
  endif()
endforeach()
configure_file("${ZORAPI_PC_TEMPLATE}" "${ZORAPI_PC_OUTPUT}" @ONLY)
