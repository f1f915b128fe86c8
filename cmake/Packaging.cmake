# Debian packages, one per install component: `cpack -G DEB` in a build configured with
# CMAKE_INSTALL_PREFIX=/usr. The runtime is two packages after Debian's Java policy, the
# JNI library and the jar.
set(DIVIZIRA_DEB_PACKAGES
  jni      libdivizira-jni
  java     libdivizira-java
  javadoc  libdivizira-java-doc
  platform divizira-standins
  dev      divizira-platform-dev
  demo     divizira-demo)
if(DIVIZIRA_CONFORMANCE)
  list(APPEND DIVIZIRA_DEB_PACKAGES conformance divizira-conformance)
endif()

set(DIVIZIRA_DEB_MAINTAINER "libdivizira developers <divizira@kel.example>" CACHE STRING
  "Maintainer field of the Debian packages")
set(DIVIZIRA_DEB_RELEASE 1)
set(version "${PROJECT_VERSION}-${DIVIZIRA_DEB_RELEASE}")
set(maintainer ${DIVIZIRA_DEB_MAINTAINER})

# Every package carries its copyright file and its changelog.
set(components)
set(pairs ${DIVIZIRA_DEB_PACKAGES})
while(pairs)
  list(POP_FRONT pairs component package)
  list(APPEND components ${component})
  string(TOUPPER ${component} COMP)
  set(CPACK_DEBIAN_${COMP}_PACKAGE_NAME ${package})
  set(doc ${CMAKE_BINARY_DIR}/packaging/${package})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${doc}/changelog.Debian @ONLY)
  execute_process(COMMAND gzip -9nf ${doc}/changelog.Debian RESULT_VARIABLE gzip_failed)
  if(gzip_failed)
    message(FATAL_ERROR "gzip could not compress ${doc}/changelog.Debian")
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${doc}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endwhile()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME divizira)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The libdivizira developers")
set(CPACK_PACKAGE_CONTACT ${DIVIZIRA_DEB_MAINTAINER})
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DIVIZIRA_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION java)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Packages hold stripped binaries; their debug information goes into a -dbgsym package
# of each architecture-specific package, as /usr/lib/debug/.build-id/xx/yyyy.debug
# (cpack strips what it splits, so the files reach it unstripped).
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_JNI_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PLATFORM_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_CONFORMANCE_DEBUGINFO_PACKAGE ON)
# Read by cpack itself: the packages' times from SOURCE_DATE_EPOCH, and no packages at all
# without dpkg-shlibdeps, which their library dependencies come from.
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack_project.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/cpack_project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/cpack_project.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/fix_dbgsym.cmake)

# A site's own platform package takes the stand-ins' place by providing divizira-platform.
set(CPACK_DEBIAN_JNI_PACKAGE_DEPENDS "divizira-standins | divizira-platform")
set(CPACK_DEBIAN_JNI_DESCRIPTION "JNI peer of the fabric-management class DIVizira
libdivizira.so implements the 16 native methods of
com.kel.tolvane.fabric_management.tvrsmp.DIVizira: it reads, writes,
installs, enables and removes RSM controller configurations through
the configuration library, reads the live fabric status through the
statistics library, probes the RSM daemon and checks user passwords.
It is installed in the library directory's jni folder, which Debian's
JVMs search by default.")

set(CPACK_DEBIAN_JAVA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_JAVA_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_JAVA_PACKAGE_DEPENDS "libdivizira-jni (>= ${version})")
set(CPACK_DEBIAN_JAVA_DESCRIPTION "Java classes of the divizira fabric-management peer
The jar holds DIVizira, which loads libdivizira.so, and the
configuration and status classes it converts to and from native
records. Class files run on Java 17 and later; on Java 22 and later
the application grants native access, for example with
--enable-native-access=ALL-UNNAMED. A Maven entry under /usr/share/maven-repo
(com.kel.tolvane.fabric_management:divizira, versions ${PROJECT_VERSION} and debian)
resolves it offline, with its sources jar.")

set(CPACK_DEBIAN_JAVADOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_JAVADOC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_JAVADOC_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_JAVADOC_PACKAGE_SUGGESTS libdivizira-java)
set(CPACK_DEBIAN_JAVADOC_DESCRIPTION "API documentation of the divizira Java classes
Javadoc of DIVizira, the native peer of the fabric-management class,
and of the configuration and status classes it takes and returns, in
/usr/share/doc/libdivizira-java/api.")

set(CPACK_DEBIAN_PLATFORM_PACKAGE_SECTION libs)
# A site's package takes their place with a plain `dpkg -i` by naming divizira-standins in
# its Conflicts and Replaces. dpkg removes an installed package only for the incoming one's
# Conflicts, never for the installed one's: a Conflicts on divizira-platform here would make
# it refuse every site package (docs/platform.md).
set(CPACK_DEBIAN_PLATFORM_PACKAGE_PROVIDES divizira-platform)
set(CPACK_DEBIAN_PLATFORM_PACKAGE_REPLACES divizira-platform)
# The linker cache learns of the two libraries through dpkg's trigger. The symbols file
# lets a downstream dpkg-shlibdeps tie a binary to them: their names are unversioned, which
# a shlibs file cannot express. It lists what the built libraries export.
set(standins_symbols ${CMAKE_BINARY_DIR}/packaging/divizira-standins/symbols)
add_custom_command(OUTPUT ${standins_symbols}
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOUTPUT=${standins_symbols}
    "-DDEPENDENCY=${CPACK_DEBIAN_PLATFORM_PACKAGE_NAME} #MINVER# | ${CPACK_DEBIAN_PLATFORM_PACKAGE_PROVIDES}"
    -DVERSION=${PROJECT_VERSION}
    -DLIBRARIES=$<TARGET_FILE:trsmconf>,$<TARGET_FILE:zezoded>
    -P ${PROJECT_SOURCE_DIR}/packaging/symbols.cmake
  DEPENDS trsmconf zezoded ${PROJECT_SOURCE_DIR}/packaging/symbols.cmake
  COMMENT "Symbols file of divizira-standins" VERBATIM)
add_custom_target(divizira_standins_symbols ALL DEPENDS ${standins_symbols})
# cpack copies a control file with the mode it has: a checkout made under umask 002 would
# give the trigger file 0664, which dpkg's policy (and lintian, as an error) refuses.
set(standins_triggers ${CMAKE_BINARY_DIR}/packaging/divizira-standins/triggers)
configure_file(${PROJECT_SOURCE_DIR}/packaging/triggers ${standins_triggers} COPYONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(CPACK_DEBIAN_PLATFORM_PACKAGE_CONTROL_EXTRA ${standins_triggers} ${standins_symbols})
set(CPACK_DEBIAN_PLATFORM_DESCRIPTION "stand-ins of the divizira platform libraries and RSM daemon
libtrsmconf.so keeps controller configurations as files in a folder,
libzezoded.so simulates a fabric described in a text file, and
vuv_odez_doord stands in for the RSM daemon's door. A sample fabric
comes with them. A site's own platform package that provides
divizira-platform takes their place.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
# Its pkg-config file links both libraries by name: one of their packages comes with it.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "divizira-standins | divizira-platform")
set(CPACK_DEBIAN_DEV_DESCRIPTION "interface headers of the divizira platform libraries
The C declarations of the configuration library (trsmconf.h) and the
statistics library (zezoded.h) and the record layouts they exchange
with libdivizira, for sites that build their own platform libraries.
Usable from C11 and C++17.")

set(CPACK_DEBIAN_DEMO_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DEMO_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEMO_PACKAGE_DEPENDS
  "libdivizira-java (>= ${version}), divizira-standins (>= ${version}), default-jre-headless (>= 2:1.17) | java17-runtime-headless")
set(CPACK_DEBIAN_DEMO_DESCRIPTION "demonstration of the divizira fabric-management peer
The divizira-demo command calls all 16 native methods of DIVizira
against the stand-in platform libraries, on a scratch configuration
store of its own and the sample fabric (validateUser with a user that
does not exist). It starts the stand-in daemon only inside a private
mount namespace.")

# The -dev package's pkg-config file and CMake package configuration, both in share/ (the
# headers are the same on every architecture): pkg-config divizira-platform, or
# find_package(DiviziraPlatform) and the target Divizira::platform.
set(config_dir ${CMAKE_INSTALL_DATADIR}/cmake/DiviziraPlatform)
file(RELATIVE_PATH config_to_prefix /prefix/${config_dir} /prefix)
# Under /usr the two libraries are in the linker's own path, in a multiarch folder that
# this file, the same on every architecture, must not name; under another prefix it says
# where they are.
set(pc_library_dir "")
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(pc_library_dir "-L\${prefix}/${CMAKE_INSTALL_LIBDIR} ")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/divizira-platform.pc.in
  ${CMAKE_BINARY_DIR}/packaging/divizira-platform.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/DiviziraPlatformConfig.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/DiviziraPlatformConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/DiviziraPlatformConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/packaging/divizira-platform.pc
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pkgconfig COMPONENT dev)
install(FILES ${CMAKE_BINARY_DIR}/packaging/DiviziraPlatformConfig.cmake
  ${CMAKE_BINARY_DIR}/packaging/DiviziraPlatformConfigVersion.cmake
  DESTINATION ${config_dir} COMPONENT dev)

# The documentation, with the Java package's runtime and with the -dev package (whose
# platform contract pages link to the rest): the README, docs/ and the manual pages'
# sources, laid out as in the source tree so that every relative link between them holds.
foreach(component java dev)
  string(TOUPPER ${component} upper)
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${doc_dir} COMPONENT ${component})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs ${PROJECT_SOURCE_DIR}/man DESTINATION ${doc_dir}
    COMPONENT ${component})
endforeach()
# The worked example of a site's own platform package, for those who build one.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/site-platform
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_DEV_PACKAGE_NAME}/examples COMPONENT dev)

# The conformance kit opens the platform libraries with dlopen, so dpkg-shlibdeps sees only
# what it links (the C++ runtime, pugixml). It checks a site's libraries where they lie,
# installed or not, so the platform is recommended rather than required.
set(CPACK_DEBIAN_CONFORMANCE_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_CONFORMANCE_PACKAGE_RECOMMENDS "divizira-standins | divizira-platform")
set(CPACK_DEBIAN_CONFORMANCE_DESCRIPTION "conformance kit for the divizira platform libraries
divizira-conformance checks a configuration library (libtrsmconf.so),
a statistics library (libzezoded.so) and the RSM daemon's door against
what libdivizira relies on: every required function exported, results,
trees and arrays as the contract gives them, memory released, answers
from several threads, each case in a child process with a time limit.
Reports in text, TAP, JUnit XML and JSON.")

include(CPack)
