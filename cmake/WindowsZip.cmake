# The Windows zip: `cmake --build BUILD --target windows-zip` packs
# BUILD/inkstamp-VERSION-win64.zip, which holds one folder of the same name
# with both programs, MediaInfo.dll, the README and the licence texts of
# MediaInfo, ZenLib and zlib that scripts/build-mediainfo-dll keeps beside
# the DLL. Nothing else is needed to run the programs from that folder.
set(zip_name inkstamp-${PROJECT_VERSION}-win64)
set(zip_stage ${CMAKE_BINARY_DIR}/zip-stage)
set(zip_folder ${zip_stage}/${zip_name})
set(zip_file ${CMAKE_BINARY_DIR}/${zip_name}.zip)

if(TARGET lumafetch AND TARGET MediaInfoDll)
  get_filename_component(zip_licenses ${INKSTAMP_MEDIAINFO_DLL} DIRECTORY)
  set(zip_licenses ${zip_licenses}/licenses)
  add_custom_target(windows-zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_stage} ${zip_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_folder}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:inkstamp> $<TARGET_FILE:lumafetch>
      $<TARGET_FILE_DIR:lumafetch>/MediaInfo.dll ${CMAKE_SOURCE_DIR}/README.md ${zip_folder}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${zip_licenses} ${zip_folder}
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
