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
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/man/${name}.1)
    message(WARNING "program ${name} has no man page man/${name}.1")
  endif()
endfunction()

# The pages are installed compressed, as Debian keeps them (gzip -n: the same
# bytes on every build).
file(GLOB suite_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(suite_man_outputs)
foreach(page ${suite_man_pages})
  get_filename_component(page_name ${page} NAME)
  set(out ${PROJECT_BINARY_DIR}/man/${page_name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${page} > ${out}
    DEPENDS ${page} VERBATIM)
  list(APPEND suite_man_outputs ${out})
endforeach()
add_custom_target(suite_man_pages ALL DEPENDS ${suite_man_outputs})
install(FILES ${suite_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tribbs-suite)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# docs/ beside README.md, so the README's links hold in the installed copy.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR}
  FILES_MATCHING PATTERN "*.md")
