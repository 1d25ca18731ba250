# Writes one manual page from a program's --help with help2man, dated by the source date (BrawSourceDate.cmake).
# Each of COMMANDS (a program's own subcommands, each with its own --help) becomes a section of its own; the
# sections --help has no place for (exit status, environment, files, examples, see also) come from SECTIONS,
# a help2man include file.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DSUMMARY=... -DVERSION=... -DSOURCE_DATE_FILE=...
#         -DOUTPUT=FILE.1 -DSECTIONS=FILE.h2m [-DCOMMANDS=a;b] -P BrawManPage.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${SOURCE_DATE_FILE}" epoch)
string(STRIP "${epoch}" epoch)
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
# The page is the same under AddressSanitizer, whose leak report at exit would fail the run.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")

function(run_help2man output help_option)
  execute_process(COMMAND "${HELP2MAN}" --no-info --version-string=${VERSION} "--name=${SUMMARY}"
                          "--help-option=${help_option}" ${ARGN} "--output=${output}" "${PROGRAM}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS "${output}")
    message(FATAL_ERROR "help2man could not write ${output} from '${PROGRAM} ${help_option}'")
  endif()
endfunction()

# A subcommand's page without its title and name, its sections turned into paragraphs and subsections.
function(command_section out command)
  set(page "${OUTPUT}.${command}")
  run_help2man("${page}" "${command} --help")
  file(STRINGS "${page}" lines)
  file(REMOVE "${page}")
  string(TOUPPER "${NAME} ${command}" heading)
  set(text "[${heading}]\n")
  set(body OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\.SH SYNOPSIS")
      set(body ON)
      set(line ".PP")
    elseif(line MATCHES "^\\.SH DESCRIPTION")
      set(line ".PP")
    elseif(line MATCHES "^\\.SH (.)(.*)$")
      string(TOLOWER "${CMAKE_MATCH_2}" rest)
      set(line ".SS ${CMAKE_MATCH_1}${rest}")
    endif()
    if(body)
      string(APPEND text "${line}\n")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A --help that opens with "Usage:" alone on its line lists one call per line below it, each followed by two
# spaces and its summary: the calls make the page's SYNOPSIS.
function(synopsis_section out)
  execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  set(${out} "" PARENT_SCOPE)
  if(NOT status EQUAL 0 OR NOT help MATCHES "^Usage:\n")
    return()
  endif()
  string(REGEX REPLACE "\n\n.*" "" calls "${help}")
  string(REPLACE "\n" ";" calls "${calls}")
  list(REMOVE_AT calls 0)
  set(text "[SYNOPSIS]\n")
  foreach(call IN LISTS calls)
    if(call MATCHES "^  ${NAME}( [^ ]+( [^ ]+)*)?  ")
      string(STRIP "${CMAKE_MATCH_1}" arguments)
      string(REPLACE "-" "\\-" arguments "${arguments}")
      string(APPEND text ".B ${NAME}\n${arguments}\n.br\n")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

synopsis_section(include)
foreach(command IN LISTS COMMANDS)
  command_section(section ${command})
  string(APPEND include "${section}")
endforeach()
# The file's first lines, before its first section, say what it is for.
file(READ "${SECTIONS}" sections)
string(FIND "${sections}" "\n[" first)
string(SUBSTRING "${sections}" ${first} -1 sections)
file(WRITE "${OUTPUT}.include" "${include}${sections}")
run_help2man("${OUTPUT}" "--help" "--include=${OUTPUT}.include")
file(REMOVE "${OUTPUT}.include")
# That call list is the run modes: a section of its own rather than a part of the description.
file(READ "${OUTPUT}" page)
string(REPLACE "\n.SS \"Usage:\"\n" "\n.SH \"RUN MODES\"\n" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
