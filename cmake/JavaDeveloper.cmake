# What a Java developer builds against, beside the jar: the API documentation (package
# libdivizira-java-doc, in Debian's place for it, share/doc/libdivizira-java/api), a sources
# jar, and a Maven repository entry under share/maven-repo laid out as Debian's
# maven-repo-helper lays them out, so that Maven resolves the installed jar offline: the
# release's version and the `debian` alias, each a pom and a link to the jar in share/java.
# Included from src/java, where DIVIZIRA_JAVA_SOURCES is set.
set(java_package_dirs
  com/kel/tolvane/fabric_management/tvrsmp
  com/kel/tolvane/fabric_management/common
  com/kel/tolvane/fabric_management/pmgrs/common)
set(java_packages)
set(java_package_infos)
foreach(dir IN LISTS java_package_dirs)
  string(REPLACE "/" "." package ${dir})
  list(APPEND java_packages ${package})
  list(APPEND java_package_infos ${dir}/package-info.java)
endforeach()

# The Javadoc, without a time stamp. -Xdoclint: every error of the comments fails the
# build; a member without a comment of its own is no error (the field names are the
# native records').
set(DIVIZIRA_API_DIR ${CMAKE_BINARY_DIR}/share/doc/libdivizira-java/api)
add_custom_command(OUTPUT ${DIVIZIRA_API_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${DIVIZIRA_API_DIR}
  COMMAND ${Java_JAVADOC_EXECUTABLE} -quiet -notimestamp -Xdoclint:all,-missing -Werror
    --release 17 -encoding UTF-8 -charset UTF-8 -d ${DIVIZIRA_API_DIR}
    -doctitle "divizira ${PROJECT_VERSION} API" -windowtitle "divizira ${PROJECT_VERSION}"
    -sourcepath ${CMAKE_CURRENT_SOURCE_DIR} ${java_packages}
  DEPENDS ${DIVIZIRA_JAVA_SOURCES} ${java_package_infos}
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  COMMENT "Javadoc of the divizira jar" VERBATIM)

# The sources jar: the files named one by one, so that its entries keep one order
# whatever the file system lists first; dated like the jar's. Its manifest names it a
# source bundle (a symbolic name ending in .source), as tools that tell a sources jar
# from a jar that lost its classes read it.
configure_file(sources-manifest.in ${CMAKE_CURRENT_BINARY_DIR}/sources-MANIFEST.MF @ONLY)
set(DIVIZIRA_SOURCES_JAR ${DIVIZIRA_BUILD_JAVADIR}/divizira-${PROJECT_VERSION}-sources.jar)
set(sources_entries)
set(sources_files ${DIVIZIRA_JAVA_SOURCES} ${java_package_infos})
list(SORT sources_files)
foreach(file IN LISTS sources_files)
  list(APPEND sources_entries -C ${CMAKE_CURRENT_SOURCE_DIR} ${file})
endforeach()
add_custom_command(OUTPUT ${DIVIZIRA_SOURCES_JAR}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${DIVIZIRA_SOURCES_JAR}
  COMMAND ${DIVIZIRA_DATED_JAR} -cfm ${DIVIZIRA_SOURCES_JAR} ${CMAKE_CURRENT_BINARY_DIR}/sources-MANIFEST.MF
    ${sources_entries}
  DEPENDS ${sources_files} ${CMAKE_CURRENT_SOURCE_DIR}/sources-manifest.in WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  COMMENT "Sources jar of divizira" VERBATIM)
add_custom_target(divizira_java_developer ALL
  DEPENDS ${DIVIZIRA_API_DIR}/index.html ${DIVIZIRA_SOURCES_JAR})

# Debian's -doc packages link the jQuery files Javadoc brings (JDK 17's does, JDK 25's
# does not) to Debian's own, packages libjs-jquery and libjs-jquery-ui, which their
# Depends then name (packaging/cpack_project.cmake.in looks); elsewhere they stay.
set(api_install_dir ${CMAKE_INSTALL_DATADIR}/doc/libdivizira-java)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(DIVIZIRA_JAVADOC_SCRIPT_DIR ${DIVIZIRA_API_DIR}/script-dir PARENT_SCOPE)
  install(DIRECTORY ${DIVIZIRA_API_DIR} DESTINATION ${api_install_dir} COMPONENT javadoc
    PATTERN "jquery-[0-9]*.min.js" EXCLUDE PATTERN "jquery-ui.min.js" EXCLUDE
    PATTERN "jquery-ui.min.css" EXCLUDE)
  install(CODE "
    set(script_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${api_install_dir}/api/script-dir\")
    file(GLOB built RELATIVE ${DIVIZIRA_API_DIR}/script-dir ${DIVIZIRA_API_DIR}/script-dir/jquery*.min.*)
    foreach(name IN LISTS built)
      if(name MATCHES \"^jquery-[0-9.]+\\\\.min\\\\.js$\")
        set(target ../../../../javascript/jquery/jquery.min.js)
      elseif(name STREQUAL jquery-ui.min.js)
        set(target ../../../../javascript/jquery-ui/jquery-ui.min.js)
      elseif(name STREQUAL jquery-ui.min.css)
        set(target ../../../../javascript/jquery-ui/themes/base/jquery-ui.min.css)
      else()
        continue()
      endif()
      file(CREATE_LINK \${target} \${script_dir}/\${name} SYMBOLIC)
    endforeach()" COMPONENT javadoc)
else()
  install(DIRECTORY ${DIVIZIRA_API_DIR} DESTINATION ${api_install_dir} COMPONENT javadoc)
endif()

# The Maven entry: groupId, artifactId and version, twice (the release's and `debian`),
# each folder a pom and a link to the jar of share/java, the sources jar beside the release.
set(maven_group com.kel.tolvane.fabric_management)
set(maven_artifact divizira)
set(maven_package libdivizira-java)
string(REPLACE "." "/" maven_group_dir ${maven_group})
set(maven_dir ${CMAKE_INSTALL_DATADIR}/maven-repo/${maven_group_dir}/${maven_artifact})
foreach(pom_version ${PROJECT_VERSION} debian)
  set(stage ${CMAKE_BINARY_DIR}/packaging/maven/${pom_version})
  set(base ${maven_artifact}-${pom_version})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/divizira.pom.in ${stage}/${base}.pom @ONLY)
  file(RELATIVE_PATH to_jar /prefix/${maven_dir}/${pom_version} /prefix/${DIVIZIRA_INSTALL_JAVADIR}/divizira.jar)
  file(CREATE_LINK ${to_jar} ${stage}/${base}.jar SYMBOLIC)
  install(FILES ${stage}/${base}.pom ${stage}/${base}.jar DESTINATION ${maven_dir}/${pom_version} COMPONENT java)
endforeach()
install(FILES ${DIVIZIRA_SOURCES_JAR} DESTINATION ${maven_dir}/${PROJECT_VERSION} COMPONENT java)
file(RELATIVE_PATH to_sources /prefix/${maven_dir}/debian
  /prefix/${maven_dir}/${PROJECT_VERSION}/${maven_artifact}-${PROJECT_VERSION}-sources.jar)
file(CREATE_LINK ${to_sources} ${CMAKE_BINARY_DIR}/packaging/maven/debian/${maven_artifact}-debian-sources.jar SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/maven/debian/${maven_artifact}-debian-sources.jar
  DESTINATION ${maven_dir}/debian COMPONENT java)
