# Writes the compiler's version header: the libraries' versions and a hash of the sources that
# turn HLSL into the program form and of the header that lays the form out, so that any change
# to either makes cached programs stale.
# cmake -DOUT=header -DLIBRARIES=text -DSOURCES=a|b|c -P version.cmake
string(REPLACE "|" ";" SOURCES "${SOURCES}")
set(text "${LIBRARIES}")
foreach(source IN LISTS SOURCES)
  file(SHA256 ${source} hash)
  string(APPEND text ";${hash}")
endforeach()
string(SHA256 hash "${text}")
string(SUBSTRING ${hash} 0 16 hash)
set(content "#pragma once\n#define HLSLC_VERSION \"${LIBRARIES}, sources ${hash}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUT} "${content}")
endif()
