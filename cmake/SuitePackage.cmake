# The Debian package, made by CPack from the install rules:
#   cmake --build build --target package   ->  build/tribbs-suite_<version>_<arch>.deb
set(SUITE_PACKAGE_MAINTAINER "TriBBS sysop suite maintainers <maintainers@tribbs-suite.invalid>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Native Linux versions of five programs for sysops of a TriBBS 10.0 board:
the message line fixer reliner, the questionnaire poster quizpost, the file
size fixer areatally, and the doors cakeday (birthday greeter) and pagewave
(pager and split-screen sysop chat). They work on the board's own data files
while it runs, under the same DOS sharing modes and record locks. mkbbs makes
a sample board to try them on.")
set(CPACK_PACKAGE_CONTACT "${SUITE_PACKAGE_MAINTAINER}")

# share/doc/tribbs-suite/copyright and changelog.gz, as Debian keeps them, in
# the package and in every install: the licence in the machine-readable
# copyright format, made from LICENSE (its copyright line and its text), and
# cmake/changelog in Debian's changelog format, compressed with gzip -9n.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE suite_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT suite_license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no copyright line followed by the licence text")
endif()
set(suite_copyright_holder "${CMAKE_MATCH_1}")
# Continuation lines: one blank before each, a blank line as " .".
string(REPLACE "\n\n" "\n.\n" suite_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " suite_license_text " ${suite_license_text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/doc/changelog > ${PROJECT_BINARY_DIR}/doc/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog VERBATIM)
add_custom_target(suite_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The doors' file transfers run sz and rz; doorconsole serve's page shows the
# screens with Debian's xterm.js (its style sheet and its modules).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lrzsz, libjs-xterm, node-xterm")
include(CPack)
