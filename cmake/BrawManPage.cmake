# Writes one manual page from a program's --help with help2man, dated by the source date (BrawSourceDate.cmake).
# Each of COMMANDS (a program's own subcommands, each with its own --help) becomes a section of its own.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DSUMMARY=... -DVERSION=... -DSOURCE_DATE_FILE=...
#         -DOUTPUT=FILE.1 [-DCOMMANDS=a;b] -P BrawManPage.cmake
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

set(include "")
foreach(command IN LISTS COMMANDS)
  command_section(section ${command})
  string(APPEND include "${section}")
endforeach()
set(include_options "")
if(include)
  file(WRITE "${OUTPUT}.include" "${include}")
  set(include_options "--include=${OUTPUT}.include")
endif()
run_help2man("${OUTPUT}" "--help" ${include_options})
file(REMOVE "${OUTPUT}.include")
