# Installs the build into PREFIX, checks that the program needs no media library and checks the
# desktop integration files.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/cinetrove bin/cinetrove-mediareader bin/cinetrove-mediareader-av.so share/applications/cinetrove.desktop share/icons/hicolor/scalable/apps/cinetrove.svg)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# No media file is parsed in the program's process: only the helper and its module need the media
# libraries.
find_program(READELF readelf REQUIRED)
execute_process(COMMAND "${READELF}" -d "${PREFIX}/bin/cinetrove" RESULT_VARIABLE rc OUTPUT_VARIABLE dynamic
                ERROR_VARIABLE dynamic)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf cinetrove: ${dynamic}")
endif()
string(REGEX MATCHALL "\\[(libmediainfo|libavformat|libavcodec)[^]]*\\]" media "${dynamic}")
if(media)
  message(FATAL_ERROR "cinetrove needs media libraries only its helper may use: ${media}")
endif()
find_program(VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/cinetrove.desktop"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
