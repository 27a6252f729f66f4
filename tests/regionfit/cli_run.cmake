# End-to-end run of the regionfit executable on the fixtures:
#   cmake -DREGIONFIT=<exe> -DDATA=<data folder> -DWORK=<scratch folder> -P cli_run.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${DATA}/app.icf" "${DATA}/app.map" DESTINATION "${WORK}")

execute_process(COMMAND "${REGIONFIT}" --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "--map FILE.map")
  message(FATAL_ERROR "--help failed (${rc}): ${out}")
endif()

execute_process(COMMAND "${REGIONFIT}" "${WORK}/app.icf" --map "${WORK}/app.map" --diagnostics
                        --armv8
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "${WORK}/Regionfit.txt \nhas been created.\n")
  message(FATAL_ERROR "run failed (${rc}): ${out}${err}")
endif()
foreach(name Regionfit RegionfitDiag)
  file(READ "${DATA}/app_${name}.txt" expected)
  string(REPLACE "@CONFIG@" "${WORK}/app.icf" expected "${expected}")
  string(REPLACE "\n" "\r\n" expected "${expected}")
  # Compared as bytes: the result files must keep their CR LF line ends.
  file(WRITE "${WORK}/expected_${name}.txt" "${expected}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/expected_${name}.txt"
                          "${WORK}/${name}.txt" RESULT_VARIABLE different)
  if(NOT different EQUAL 0)
    message(FATAL_ERROR "${name}.txt differs from the expected file")
  endif()
endforeach()

execute_process(COMMAND "${REGIONFIT}" "${WORK}/missing.icf" RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err STREQUAL "ICF file ${WORK}/missing.icf \ncould not be found.\n")
  message(FATAL_ERROR "missing file: (${rc}) ${err}")
endif()

execute_process(COMMAND "${REGIONFIT}" "${WORK}/app.icf" --bogus RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "bad option gave ${rc}")
endif()
file(REMOVE_RECURSE "${WORK}")
