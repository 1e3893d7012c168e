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
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The doors' file transfers run sz and rz.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS lrzsz)
include(CPack)
