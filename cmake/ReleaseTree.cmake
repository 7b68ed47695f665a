# The tests of the release programs and of installing them (tests/Install)
# run a Release tree that is built from the same sources in release/, beside
# the test build's own programs. Installing from it or packing it builds
# nothing, so that a test never relinks a program that another test runs.
include(ExternalProject)
set(INKSTAMP_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
ExternalProject_Add(release-tree
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${INKSTAMP_RELEASE_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
if(TARGET InstallTests)
  add_dependencies(InstallTests release-tree)
  target_compile_definitions(InstallTests PRIVATE RELEASE_DIR="${INKSTAMP_RELEASE_DIR}"
    CMAKE_COMMAND="${CMAKE_COMMAND}" CPACK_COMMAND="${CMAKE_CPACK_COMMAND}")
endif()
