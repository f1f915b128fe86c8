# Manual pages from scdoc sources: divizira_add_man_page(<source.scd> <component>) turns
# NAME.N.scd into NAME.N.gz in the build tree (gzip -9n: no name or time in the archive)
# and installs it under share/man/manN with the component.
include_guard(GLOBAL)
find_program(SCDOC_EXECUTABLE scdoc)
if(NOT SCDOC_EXECUTABLE)
  message(FATAL_ERROR "The manual pages are written for scdoc: install the Debian package scdoc.")
endif()
find_program(GZIP_EXECUTABLE gzip REQUIRED)

function(divizira_add_man_page source component)
  get_filename_component(source ${source} ABSOLUTE)
  get_filename_component(page ${source} NAME_WLE)
  if(NOT page MATCHES "\\.([1-9])$")
    message(FATAL_ERROR "${source}: a manual page source is named NAME.SECTION.scd")
  endif()
  set(section ${CMAKE_MATCH_1})
  set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
  # scdoc dates the page from SOURCE_DATE_EPOCH, so the page does not change with the day
  # of the build.
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${DIVIZIRA_SOURCE_DATE_EPOCH}
      sh -c "'${SCDOC_EXECUTABLE}' < '${source}' | '${GZIP_EXECUTABLE}' -9n > '${output}'"
    DEPENDS ${source}
    COMMENT "Manual page ${page}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "man_${page}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
