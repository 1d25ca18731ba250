# Manual pages of brawhelper and brawclip, made from their own --help by help2man whenever a binary changes
# (or the source date does), into share/man/man1 of the build tree as of the installed one.
find_program(BRAW_HELP2MAN help2man)
if(NOT BRAW_HELP2MAN)
  message(FATAL_ERROR "help2man not found: it writes the manual pages (apt-get install help2man), "
                      "or configure with -DBRAW_MAN_PAGES=OFF for none")
endif()
set(BRAW_MAN_DIR ${PROJECT_BINARY_DIR}/share/man/man1)
set(BRAW_SOURCE_DATE_FILE ${PROJECT_BINARY_DIR}/cmake/source-date-epoch)

# Looked at on every build, since a commit changes it without changing any file the build knows of.
add_custom_target(braw_source_date
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${BRAW_SOURCE_DATE_FILE}
          -P ${CMAKE_CURRENT_LIST_DIR}/BrawSourceDate.cmake
  BYPRODUCTS ${BRAW_SOURCE_DATE_FILE}
  VERBATIM)

# braw_man_page(TARGET SUMMARY [COMMANDS...]): share/man/man1/TARGET.1, one section per subcommand.
# Its further sections are cmake/man/TARGET.h2m.
function(braw_man_page target summary)
  set(page ${BRAW_MAN_DIR}/${target}.1)
  set(sections ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/man/${target}.h2m)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRAW_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${BRAW_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target}
            -DSUMMARY=${summary} -DVERSION=${brawhelper_VERSION} -DSOURCE_DATE_FILE=${BRAW_SOURCE_DATE_FILE}
            -DOUTPUT=${page} -DSECTIONS=${sections} "-DCOMMANDS=${ARGN}"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BrawManPage.cmake
    DEPENDS ${target} ${BRAW_SOURCE_DATE_FILE} ${sections} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BrawManPage.cmake
    COMMENT "Writing the manual page of ${target}"
    VERBATIM)
  add_custom_target(braw_man_${target} ALL DEPENDS ${page})
  add_dependencies(braw_man_${target} braw_source_date)
endfunction()

braw_man_page(brawhelper "helper process that opens camera RAW clips for a video editor")
if(TARGET brawclip)
  braw_man_page(brawclip "writes clips for the SDK stand-in and shows what a clip holds" make info sheet)
endif()
