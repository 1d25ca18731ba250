# Install rules: a tree that works where it lands and after it is moved, in two components.
#   helper   bin/brawhelper, lib/libbrawcf.so, bin/ffmpeg (a link, unless BRAW_INSTALL_FFMPEG_LINK is off),
#            the CMake package, share/man/man1/brawhelper.1 and in share/doc/brawhelper/ the README, the
#            protocol reference and the licence; for an editor that ships the vendor's SDK beside it.
#   standin  the stand-in SDK in runtime/, bin/brawclip, its manual page and the stand-in's README in
#            share/doc/brawhelper-standin/; for machines without the vendor's SDK (CI).
# Tests and benchmarks are never installed. Paths are relative to the prefix; run paths use $ORIGIN.
include(CMakePackageConfigHelpers)

# Named with the version, as find_package() also looks for it: in a tree that is itself called brawhelper
# (/opt/brawhelper) a second folder of that name would repeat the path's segment.
set(BRAW_INSTALL_CMAKEDIR ${BRAW_INSTALL_LIBDIR}/cmake/brawhelper-${brawhelper_VERSION})
set(BRAW_INSTALL_DOCDIR share/doc/brawhelper)
set(BRAW_INSTALL_MANDIR share/man/man1)

install(TARGETS brawhelper EXPORT brawhelperHelperTargets RUNTIME DESTINATION ${BRAW_INSTALL_BINDIR} COMPONENT helper)
install(TARGETS brawcf LIBRARY DESTINATION ${BRAW_INSTALL_LIBDIR} COMPONENT helper)
if(BRAW_INSTALL_FFMPEG_LINK)
  # The link the build made, copied as a link: it names BRAW_FFMPEG, which is outside the tree.
  install(FILES ${BRAW_BIN_DIR}/ffmpeg DESTINATION ${BRAW_INSTALL_BINDIR} COMPONENT helper)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/protocol.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${BRAW_INSTALL_DOCDIR} COMPONENT helper)
if(BRAW_MAN_PAGES)
  install(FILES ${BRAW_MAN_DIR}/brawhelper.1 DESTINATION ${BRAW_INSTALL_MANDIR} COMPONENT helper)
endif()

if(TARGET BlackmagicRawAPI)
  install(TARGETS BlackmagicRawAPI LIBRARY DESTINATION ${BRAW_INSTALL_SDKDIR}/BlackmagicRawAPI.framework
          COMPONENT standin)
endif()
if(TARGET brawclip)
  install(TARGETS brawclip EXPORT brawhelperStandinTargets RUNTIME DESTINATION ${BRAW_INSTALL_BINDIR}
          COMPONENT standin)
  if(BRAW_MAN_PAGES)
    install(FILES ${BRAW_MAN_DIR}/brawclip.1 DESTINATION ${BRAW_INSTALL_MANDIR} COMPONENT standin)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/standin/README.md DESTINATION ${BRAW_INSTALL_DOCDIR}-standin COMPONENT standin)
  install(EXPORT brawhelperStandinTargets NAMESPACE brawhelper:: DESTINATION ${BRAW_INSTALL_CMAKEDIR}
          COMPONENT standin)
endif()

# find_package(brawhelper [COMPONENTS standin]): imported targets brawhelper::brawhelper and
# brawhelper::brawclip, and the SDK directory the program reads.
install(EXPORT brawhelperHelperTargets NAMESPACE brawhelper:: DESTINATION ${BRAW_INSTALL_CMAKEDIR} COMPONENT helper)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/brawhelperConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/brawhelperConfig.cmake
  INSTALL_DESTINATION ${BRAW_INSTALL_CMAKEDIR}
  PATH_VARS BRAW_INSTALL_SDKDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/brawhelperConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/brawhelperConfig.cmake ${PROJECT_BINARY_DIR}/cmake/brawhelperConfigVersion.cmake
  DESTINATION ${BRAW_INSTALL_CMAKEDIR} COMPONENT helper)

# The same names for a project that adds this repository with add_subdirectory().
add_executable(brawhelper::brawhelper ALIAS brawhelper)
set_target_properties(brawhelper PROPERTIES BRAW_SDK_DIR ${BRAW_SDK_DIR})
if(TARGET brawclip)
  add_executable(brawhelper::brawclip ALIAS brawclip)
endif()
if(NOT PROJECT_IS_TOP_LEVEL)
  set(brawhelper_VERSION ${brawhelper_VERSION} PARENT_SCOPE)
  set(brawhelper_SDK_DIR ${BRAW_SDK_DIR} PARENT_SCOPE)
  set(brawhelper_STANDIN_LIBRARY ${BRAW_SDK_DIR}/BlackmagicRawAPI.framework/BlackmagicRawAPI PARENT_SCOPE)
endif()
