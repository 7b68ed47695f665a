# `cpack -G DEB` in a Release tree (`make deb`) packs both programs as the
# Debian package inkstamp, with the files that `cmake --install` installs.
set(CPACK_PACKAGE_NAME inkstamp)
set(CPACK_PACKAGE_VENDOR "the inkstamp developers")
# The maintainer named in the package, its changelog and its copyright file.
# The default is an address under example.org, a domain reserved for
# examples that mail never reaches: whoever publishes the package sets the
# real one (-DINKSTAMP_MAINTAINER="Name <address>").
set(INKSTAMP_MAINTAINER "inkstamp developers <inkstamp@example.org>" CACHE STRING
  "Maintainer of the Debian package: a name and a mail address")
set(CPACK_PACKAGE_CONTACT "${INKSTAMP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write tags with a cover into audio files, and extract covers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "inkstamp writes one tag (APEv2, ID3v2, FLAC, MP4/ALAC, Ogg Opus and\n"
  "Vorbis, WMA) with a cover picture into an existing audio file, from an\n"
  "INI-style tags file; lumafetch extracts the embedded cover of an audio\n"
  "file through the MediaInfo library. Both are made to be called from\n"
  "scripts, one process per file.")
set(CPACK_STRIP_FILES ON)
# Installed with DESTDIR under the final prefix, so that install rules that
# make relative links (lumafetch's link to MediaInfo) see /usr as the prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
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

# Files that only the package carries, in an install component that a plain
# `cmake --install` leaves out: the copyright file, the changelog (gzip -9n,
# as Debian keeps it), the README (which inkstamp(1) points to for the fields
# each tag kind writes) and the lintian overrides. The package installs them
# beside everything that `cmake --install` installs.
include(GNUInstallDirs)
set(debian_files ${CMAKE_BINARY_DIR}/debian-files)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright ${debian_files}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${debian_files}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/lintian-overrides ${debian_files}/inkstamp COPYONLY)
find_program(GZIP_COMMAND gzip REQUIRED)
add_custom_command(OUTPUT ${debian_files}/changelog.gz
  COMMAND ${GZIP_COMMAND} -9nc ${debian_files}/changelog > ${debian_files}/changelog.gz
  DEPENDS ${debian_files}/changelog)
add_custom_target(debian-changelog ALL DEPENDS ${debian_files}/changelog.gz)
install(FILES ${debian_files}/copyright ${debian_files}/changelog.gz ${CMAKE_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME} COMPONENT Debian EXCLUDE_FROM_ALL)
install(FILES ${debian_files}/inkstamp
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT Debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};Debian;/")
include(CPack)
