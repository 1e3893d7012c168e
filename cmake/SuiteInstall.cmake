# What `cmake --install` and the Debian package hold: the programs that call
# suite_program(), a man page for each in man/, the shipped data under
# share/tribbs-suite and the documents under share/doc/tribbs-suite.
#
# A new program: suite_program(NAME) after its add_executable, man/NAME.1,
# cli_standard_option() first in its main, and the files it ships through
# suite_data() (or under data/, installed as it is).
# The checks in tools/check-install.sh pick it up from the installed bin/.
include(GNUInstallDirs)

# Declares NAME (an executable target) an installed program of the suite.
function(suite_program name)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/man/${name}.1)
    message(WARNING "program ${name} has no man page man/${name}.1")
  endif()
endfunction()

# Ships FILES under share/tribbs-suite/SUBDIR, both when installed and in the
# build tree's share/, so a program finds them the same way from either
# (suite_shipped_file()). Files after the word PROGRAMS are scripts the sysop
# runs or copies to run: installed executable (0755), the rest 0644. Target
# suite_data_SUBDIR makes the build tree's copy (the copy keeps the source's
# mode).
function(suite_data subdir)
  cmake_parse_arguments(PARSE_ARGV 1 shipped "" "" "PROGRAMS")
  set(outputs)
  foreach(file ${shipped_UNPARSED_ARGUMENTS} ${shipped_PROGRAMS})
    get_filename_component(source ${file} ABSOLUTE)
    get_filename_component(name ${file} NAME)
    set(out ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_DATADIR}/tribbs-suite/${subdir}/${name})
    add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}
      DEPENDS ${source} VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(suite_data_${subdir} ALL DEPENDS ${outputs})
  set(destination ${CMAKE_INSTALL_DATADIR}/tribbs-suite/${subdir})
  if(shipped_UNPARSED_ARGUMENTS)
    install(FILES ${shipped_UNPARSED_ARGUMENTS} DESTINATION ${destination})
  endif()
  if(shipped_PROGRAMS)
    install(PROGRAMS ${shipped_PROGRAMS} DESTINATION ${destination})
  endif()
endfunction()

# Where the shipped files lie seen from the programs' directory.
file(RELATIVE_PATH SUITE_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_DATADIR}/tribbs-suite)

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
