# The time the packages and the manual pages carry, so that two builds of one commit give the same files:
# SOURCE_DATE_EPOCH when the environment sets it, else the time of the commit the sources are at, else the
# time of the top-level CMakeLists.txt (as a source archive keeps it).
# Run as `cmake -DSOURCE_DIR=... -DOUTPUT=FILE -P BrawSourceDate.cmake`, it writes that time to FILE, leaving
# the file untouched while the time is the same, so that what depends on it is made again only on a change.
function(braw_source_date_epoch out source_dir)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT epoch MATCHES "^[0-9]+$")
    find_program(BRAW_GIT git)
    if(BRAW_GIT)
      execute_process(COMMAND ${BRAW_GIT} -C ${source_dir} log -1 --format=%ct
                      OUTPUT_VARIABLE epoch RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP ${source_dir}/CMakeLists.txt epoch "%s" UTC)
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  braw_source_date_epoch(epoch "${SOURCE_DIR}")
  set(old "")
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
  endif()
  if(NOT old STREQUAL "${epoch}\n")
    file(WRITE "${OUTPUT}" "${epoch}\n")
  endif()
endif()
