# Every build checks the includes of the program, the stand-in and the CoreFoundation subset against the seam
# (cmake/CheckSeam.cmake), again whenever one of their files changes.
file(GLOB_RECURSE BRAW_SEAM_FILES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp
  ${PROJECT_SOURCE_DIR}/standin/*.h ${PROJECT_SOURCE_DIR}/standin/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/platform/*.cpp
  ${PROJECT_SOURCE_DIR}/include/*.h)
set(BRAW_SEAM_STAMP ${PROJECT_BINARY_DIR}/seam-checked)
add_custom_command(OUTPUT ${BRAW_SEAM_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckSeam.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${BRAW_SEAM_STAMP}
  DEPENDS ${BRAW_SEAM_FILES} ${PROJECT_SOURCE_DIR}/cmake/CheckSeam.cmake
  COMMENT "Checking the includes of the program and the SDK against their seam")
add_custom_target(braw_seam ALL DEPENDS ${BRAW_SEAM_STAMP})
foreach(side brawcore BlackmagicRawAPI standinclip brawcf)
  if(TARGET ${side})
    add_dependencies(${side} braw_seam)
  endif()
endforeach()
