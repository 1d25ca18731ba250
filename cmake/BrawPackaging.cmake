# Debian packages of the two install components through CPack (`cpack -G DEB` in the build tree):
#   brawhelper          the helper component, Depends from dpkg-shlibdeps (and ffmpeg when bin/ffmpeg links Debian's)
#   brawhelper-standin  the standin component, which depends on brawhelper of the same version
# Both install under /opt/brawhelper (the tree is relocatable and keeps its own layout), with links to their
# programs in /usr/bin, manual pages, their documents, the copyright file and a changelog in /usr/share/doc;
# each comes with a -dbgsym package of its debug information (cmake/BrawDebianStage.cmake.in), and each control
# file's Installed-Size counts the package's own files (cmake/BrawDebianSize.cmake.in).
set(BRAW_PACKAGE_MAINTAINER "brawhelper maintainers <maintainers@brawhelper.invalid>"
    CACHE STRING "Maintainer field of the Debian packages")
set(BRAW_PACKAGE_PREFIX /opt/brawhelper CACHE PATH "Where the Debian packages install the tree")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brawhelper)
set(CPACK_PACKAGE_VERSION ${brawhelper_VERSION})
set(CPACK_PACKAGE_CONTACT "${BRAW_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${BRAW_PACKAGE_PREFIX})
set(CPACK_COMPONENTS_ALL helper standin)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libbrawcf.so is the package's own; dpkg-shlibdeps looks there instead of asking the installed packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${BRAW_LIB_DIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_HELPER_PACKAGE_NAME brawhelper)
set(CPACK_DEBIAN_STANDIN_PACKAGE_NAME brawhelper-standin)
# Both come from one source, as the -dbgsym packages say too: lintian then sees them as one group.
set(CPACK_DEBIAN_STANDIN_PACKAGE_SOURCE brawhelper)
# bin/ffmpeg names Debian's ffmpeg when it links /usr/bin/ffmpeg; any other is the integrator's to provide.
set(BRAW_PACKAGE_DEPENDS_ON_FFMPEG OFF)
if(BRAW_INSTALL_FFMPEG_LINK AND BRAW_FFMPEG STREQUAL "/usr/bin/ffmpeg")
  set(BRAW_PACKAGE_DEPENDS_ON_FFMPEG ON)
  set(CPACK_DEBIAN_HELPER_PACKAGE_DEPENDS ffmpeg)
endif()
# Saving frames as TIFF, WebP and the like takes Qt's extra image format plugins.
set(CPACK_DEBIAN_HELPER_PACKAGE_RECOMMENDS qt6-image-formats-plugins)
set(CPACK_DEBIAN_HELPER_DESCRIPTION "${PROJECT_DESCRIPTION}
brawhelper describes clips as JSON, streams decoded 16-bit RGBA frames,
saves frames as pictures, reads gyroscope samples, trims clips and feeds
ffmpeg for exports. It loads the RAW SDK from the runtime/ folder beside it.")
set(CPACK_DEBIAN_STANDIN_DESCRIPTION "SDK stand-in and clip tool for brawhelper
A shared library in the SDK's place, for machines without the vendor's SDK,
and brawclip, which writes the clips it reads and describes them.")
# The first line of each description is its package's summary. CPack puts the package summary in front of it
# unless that is CPack's own default text, which no package shows then.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")

# What CPack's own debug packages (CMake 3.25) would get wrong, the staging script does: md5sums naming the
# staging folder, a .ddeb file name and no documentation. It needs Debian's dpkg-deb and gzip.
find_program(BRAW_DPKG_DEB dpkg-deb)
find_program(BRAW_GZIP gzip)
set(BRAW_PACKAGE_ARCHITECTURE amd64)
if(BRAW_DPKG_DEB)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE BRAW_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${BRAW_PACKAGE_ARCHITECTURE})
set(BRAW_PACKAGE_COMPONENTS ${CPACK_COMPONENTS_ALL})

# The files each package carries outside the tree, made from these templates by the staging script: the
# copyright file in Debian's machine-readable format, the changelog (dated when packing) and lintian's override.
set(BRAW_COPYRIGHT_FILE ${PROJECT_BINARY_DIR}/cmake/copyright)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${BRAW_COPYRIGHT_FILE} @ONLY)
set(BRAW_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/cmake/changelog.in)
set(BRAW_CHANGELOG_DATE "@BRAW_CHANGELOG_DATE@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${BRAW_CHANGELOG_FILE} @ONLY)
set(BRAW_LINTIAN_OVERRIDES_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides.in)
set(BRAW_STAGE_SCRIPT ${PROJECT_BINARY_DIR}/cmake/BrawDebianStage.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BrawDebianStage.cmake.in ${BRAW_STAGE_SCRIPT} @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${BRAW_STAGE_SCRIPT})
set(BRAW_SIZE_SCRIPT ${PROJECT_BINARY_DIR}/cmake/BrawDebianSize.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BrawDebianSize.cmake.in ${BRAW_SIZE_SCRIPT} @ONLY)
set(CPACK_POST_BUILD_SCRIPTS ${BRAW_SIZE_SCRIPT})
# The packages' time (files, archives, changelog) unless SOURCE_DATE_EPOCH is set: the commit's.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cmake/BrawCPackProject.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BrawCPackProject.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)

include(CPack)
cpack_add_component(helper DISPLAY_NAME "brawhelper" DESCRIPTION "The helper program")
cpack_add_component(standin DISPLAY_NAME "SDK stand-in" DESCRIPTION "The SDK stand-in and brawclip" DEPENDS helper)
