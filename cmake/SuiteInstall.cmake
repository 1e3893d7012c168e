# What `cmake --install` and the Debian package hold: the programs that call
# suite_program(), a man page for each in man/, the shipped data under
# share/tribbs-suite and the documents under share/doc/tribbs-suite.
#
# A new program: suite_program(NAME) after its add_executable, man/NAME.1,
# cli_standard_option() first in its main, and any file it ships under data/.
# The checks in tools/check-install.sh pick it up from the installed bin/.
include(GNUInstallDirs)

# Declares NAME (an executable target) an installed program of the suite.
function(suite_program name)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY SUITE_PROGRAMS ${name})
endfunction()

file(GLOB suite_man_pages ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${suite_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tribbs-suite)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# docs/ beside README.md, so the README's links hold in the installed copy.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR}
  FILES_MATCHING PATTERN "*.md")
