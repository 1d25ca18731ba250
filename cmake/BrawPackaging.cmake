# Debian packages of the two install components through CPack (`cpack -G DEB` in the build tree):
#   brawhelper          the helper component, Depends from dpkg-shlibdeps (and ffmpeg when bin/ffmpeg links Debian's)
#   brawhelper-standin  the standin component, which depends on brawhelper of the same version
# Both install under /opt/brawhelper (the tree is relocatable and keeps its own layout) and carry the licence
# as /usr/share/doc/<package>/copyright.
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

# The copyright file, in Debian's machine-readable format with the licence's SPDX identifier. It lies outside
# the installation prefix, so it is added to each package's staging tree rather than installed.
set(BRAW_COPYRIGHT_FILE ${PROJECT_BINARY_DIR}/cmake/copyright)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${BRAW_COPYRIGHT_FILE} @ONLY)
set(BRAW_COPYRIGHT_SCRIPT ${PROJECT_BINARY_DIR}/cmake/BrawCopyright.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BrawCopyright.cmake.in ${BRAW_COPYRIGHT_SCRIPT} @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${BRAW_COPYRIGHT_SCRIPT})

include(CPack)
cpack_add_component(helper DISPLAY_NAME "brawhelper" DESCRIPTION "The helper program")
cpack_add_component(standin DISPLAY_NAME "SDK stand-in" DESCRIPTION "The SDK stand-in and brawclip" DEPENDS helper)
