# `cpack -G DEB` in a Release tree (`make deb`) packs both programs as the
# Debian package inkstamp, with the files that `cmake --install` installs.
set(CPACK_PACKAGE_NAME inkstamp)
set(CPACK_PACKAGE_VENDOR "the inkstamp developers")
set(CPACK_PACKAGE_CONTACT "inkstamp developers <inkstamp@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write tags with a cover into audio files, and extract covers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "inkstamp writes one tag (APEv2, ID3v2, FLAC) with a cover picture into an\n"
  "existing audio file, from an INI-style tags file; lumafetch extracts the\n"
  "embedded cover of an audio file through the MediaInfo library. Both are\n"
  "made to be called from scripts, one process per file.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}~beta")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# lumafetch's shared libraries are found by dpkg-shlibdeps. MediaInfo is
# loaded at run time, so it is named here. A static inkstamp still loads the
# C library's character-set converters (gconv modules) at run time, and a
# static program can only load those of the C library version it was linked
# with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(inkstamp_depends libmediainfo0v5)
if(INKSTAMP_STATIC)
  execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE libc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(libc_version MATCHES "([0-9]+)\\.([0-9]+)")
    math(EXPR next_minor "${CMAKE_MATCH_2} + 1")
    string(APPEND inkstamp_depends
      ", libc6 (>= ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}), libc6 (<< ${CMAKE_MATCH_1}.${next_minor})")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${inkstamp_depends}")
include(CPack)
