# Reproducible builds: the same sources and SOURCE_DATE_EPOCH give the same files, byte
# for byte, from any build folder at any time. The folders are kept out of the binaries by
# the file prefix maps (cmake/Hardening.cmake) and the build tree's $ORIGIN run paths
# (CMakeLists.txt); the times are set here.

# The time that every dated thing carries (jar entries, package files): SOURCE_DATE_EPOCH
# at configure time, else the date of the packages' changelog entry.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(DIVIZIRA_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.in trailer REGEX "^ -- ")
  string(REGEX REPLACE "^ -- .*  ([A-Z][a-z][a-z], .*)$" "\\1" changelog_date "${trailer}")
  execute_process(COMMAND date -u -d "${changelog_date}" +%s RESULT_VARIABLE failed
    OUTPUT_VARIABLE DIVIZIRA_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "No date in the trailer line of packaging/changelog.in: '${trailer}'")
  endif()
endif()
if(NOT DIVIZIRA_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a count of seconds: '${DIVIZIRA_SOURCE_DATE_EPOCH}'")
endif()
execute_process(COMMAND date -u -d @${DIVIZIRA_SOURCE_DATE_EPOCH} +%Y-%m-%dT%H:%M:%SZ
  OUTPUT_VARIABLE DIVIZIRA_SOURCE_DATE_ISO OUTPUT_STRIP_TRAILING_WHITESPACE)

# The jar command for add_jar: the same archive with every entry dated from
# SOURCE_DATE_EPOCH. A folder sets Java_JAR_EXECUTABLE to it before its add_jar.
set(DIVIZIRA_DATED_JAR ${PROJECT_SOURCE_DIR}/cmake/jar_dated.sh ${Java_JAR_EXECUTABLE}
  ${DIVIZIRA_SOURCE_DATE_ISO})
