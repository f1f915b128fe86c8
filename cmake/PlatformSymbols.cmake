# The required symbols of each platform library, read from platform_symbols.h (their one
# source): sets DIVIZIRA_TRSMCONF_SYMBOLS and DIVIZIRA_ZEZODED_SYMBOLS to lists of names.
set(platform_symbols_header ${PROJECT_SOURCE_DIR}/src/platform/include/platform_symbols.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${platform_symbols_header})
file(READ ${platform_symbols_header} platform_symbols_text)
foreach(library TRSMCONF ZEZODED)
  # The #define line and its continuation lines, one X(name) each.
  string(REGEX MATCH "#define DIVIZIRA_${library}_SYMBOLS\\(X\\)[^\n]*(\n +X\\([a-z_]+\\)[^\n]*)+" block
    "${platform_symbols_text}")
  string(REGEX MATCHALL "X\\([a-z_]+\\)" entries "${block}")
  set(DIVIZIRA_${library}_SYMBOLS)
  foreach(entry ${entries})
    string(REGEX REPLACE "X\\(([a-z_]+)\\)" "\\1" name ${entry})
    list(APPEND DIVIZIRA_${library}_SYMBOLS ${name})
  endforeach()
  if(NOT DIVIZIRA_${library}_SYMBOLS)
    message(FATAL_ERROR "no ${library} symbol list read from ${platform_symbols_header}")
  endif()
endforeach()

# divizira_export_required(<target> <TRSMCONF|ZEZODED>): links the shared library <target>
# with a version script that exports that library's required functions alone (and hides
# the std:: template instances the compiler emits as weak symbols, which visibility alone
# leaves in the dynamic symbol table), and relinks it when the script changes. The script
# is rewritten only when its text changes, so that a new configure does not relink.
function(divizira_export_required target library)
  string(TOLOWER ${library} name)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  set(lines "")
  foreach(symbol ${DIVIZIRA_${library}_SYMBOLS})
    string(APPEND lines "    ${symbol};\n")
  endforeach()
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n${lines}  local: *;\n};\n" @ONLY)
  target_link_options(${target} PRIVATE -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
