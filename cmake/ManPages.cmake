# Manual pages, written in scdoc (Debian package scdoc) and made at build time.
#
# divizira_add_man_page(<source.scd> <component>): turns <name>.<section>.scd (a path
# relative to the calling folder, or absolute) into the page <name>.<section> in the build
# tree's man/ folder, compresses it with gzip -9n (no name or time stamp, so that the
# package is reproducible), builds it with the default target, and installs it under
# share/man/man<section> as part of the install component.
include_guard(GLOBAL)
find_program(SCDOC_EXECUTABLE scdoc)
find_program(GZIP_EXECUTABLE gzip)

function(divizira_add_man_page source component)
  if(NOT SCDOC_EXECUTABLE OR NOT GZIP_EXECUTABLE)
    message(FATAL_ERROR "The manual pages need scdoc and gzip: install the Debian package scdoc.")
  endif()
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(file ${source} NAME)
  if(NOT file MATCHES "^(.+)\\.([1-9])([a-z]*)\\.scd$")
    message(FATAL_ERROR "divizira_add_man_page: ${file} is not named <name>.<section>.scd")
  endif()
  set(page ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}${CMAKE_MATCH_3})
  set(section ${CMAKE_MATCH_2})
  set(dir ${CMAKE_BINARY_DIR}/man)
  add_custom_command(OUTPUT ${dir}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    # scdoc dates the page from SOURCE_DATE_EPOCH (cmake/Reproducible.cmake), else today.
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${DIVIZIRA_SOURCE_DATE_EPOCH}
      sh -c "\"$0\" < \"$1\" > \"$2\"" ${SCDOC_EXECUTABLE} ${source} ${dir}/${page}
    COMMAND ${GZIP_EXECUTABLE} -9nf ${dir}/${page}
    DEPENDS ${source}
    COMMENT "Making the manual page ${page}"
    VERBATIM)
  add_custom_target(man_${page} ALL DEPENDS ${dir}/${page}.gz)
  install(FILES ${dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
