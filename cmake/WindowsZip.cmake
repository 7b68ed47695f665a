# The Windows zip: `cmake --build BUILD --target windows-zip` packs
# BUILD/inkstamp-VERSION-win64.zip, which holds one folder of the same name
# with both programs, MediaInfo.dll, the README, the licence texts of
# MediaInfo, ZenLib and zlib that scripts/build-mediainfo-dll keeps beside
# the DLL, and those of the MinGW run-time linked into the programs. Nothing else is needed to run the programs from that folder.
set(zip_name inkstamp-${PROJECT_VERSION}-win64)
set(zip_stage ${CMAKE_BINARY_DIR}/zip-stage)
set(zip_folder ${zip_stage}/${zip_name})
set(zip_file ${CMAKE_BINARY_DIR}/${zip_name}.zip)

# The zip holds the programs stripped (INKSTAMP_STRIP), as cmake --install
# does.
set(zip_strip)
if(INKSTAMP_STRIP)
  set(zip_strip COMMAND ${CMAKE_STRIP} ${zip_folder}/$<TARGET_FILE_NAME:inkstamp> ${zip_folder}/$<TARGET_FILE_NAME:lumafetch>)
endif()

# The MinGW run-time pieces linked into both programs: libgcc and libstdc++
# (GPL 3 with the GCC Runtime Library Exception, in Debian's copyright file
# of the MinGW GCC, with the GPL's text beside it, to which the exception
# refers), and winpthreads with the start-up code of the C run-time (in
# Debian's copyright file of the MinGW-w64 run-time).
set(zip_runtime_licenses)
foreach(pair
    "/usr/share/doc/gcc-mingw-w64-x86-64-posix/copyright=COPYRIGHT-GCC-runtime-Debian.txt"
    "/usr/share/common-licenses/GPL-3=LICENSE-GPL-3.txt"
    "/usr/share/doc/mingw-w64-x86-64-dev/copyright=COPYRIGHT-mingw-w64-winpthreads-Debian.txt")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  if(NOT EXISTS ${from})
    message(WARNING "${from} is missing: the zip will lack ${to}")
  endif()
  list(APPEND zip_runtime_licenses COMMAND ${CMAKE_COMMAND} -E copy ${from} ${zip_folder}/${to})
endforeach()

if(TARGET lumafetch AND TARGET MediaInfoDll)
  get_filename_component(zip_licenses ${INKSTAMP_MEDIAINFO_DLL} DIRECTORY)
  set(zip_licenses ${zip_licenses}/licenses)
  add_custom_target(windows-zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_stage} ${zip_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_folder}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:inkstamp> $<TARGET_FILE:lumafetch>
      $<TARGET_FILE_DIR:lumafetch>/MediaInfo.dll ${CMAKE_SOURCE_DIR}/README.md ${zip_folder}
    ${zip_strip}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${zip_licenses} ${zip_folder}
    ${zip_runtime_licenses}
    COMMAND ${CMAKE_COMMAND} -E chdir ${zip_stage} ${CMAKE_COMMAND} -E tar cf ${zip_file} --format=zip ${zip_name}
    COMMAND ${CMAKE_COMMAND} -E echo "Packed ${zip_file}"
    DEPENDS inkstamp lumafetch MediaInfoDll
    VERBATIM)
else()
  add_custom_target(windows-zip
    COMMAND ${CMAKE_COMMAND} -E echo "The zip needs both programs and MediaInfo.dll: run scripts/build-mediainfo-dll ${CMAKE_BINARY_DIR} and configure again"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
