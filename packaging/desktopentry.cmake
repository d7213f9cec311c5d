# Run by the install (see CMakeLists.txt): writes the desktop entry with the launcher's installed
# path. Given OSTIN_DESKTOP_TEMPLATE, OSTIN_DESKTOP_FILE and OSTIN_BINDIR (relative to the prefix,
# or absolute); the prefix is the one being installed to, without DESTDIR.
if(IS_ABSOLUTE "${OSTIN_BINDIR}")
  set(launcher "${OSTIN_BINDIR}/ostin")
else()
  set(launcher "${CMAKE_INSTALL_PREFIX}/${OSTIN_BINDIR}/ostin")
endif()
# The Exec key takes a path with a space or a reserved character only in double quotes, with
# ", `, $ and \ escaped by a backslash; the entry's strings then double every backslash.
if(launcher MATCHES "[][ \t\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${launcher}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(OSTIN_DESKTOP_EXEC "\"${quoted}\"")
else()
  set(OSTIN_DESKTOP_EXEC "${launcher}")
endif()
configure_file("${OSTIN_DESKTOP_TEMPLATE}" "${OSTIN_DESKTOP_FILE}" @ONLY)
