# Where an install puts each part, after Debian's Java policy: the JNI library in a jni
# folder of the library directory (which Debian's JVMs search by default), the jar in
# share/java, the platform libraries in the library directory itself.
set(DIVIZIRA_INSTALL_JNIDIR ${CMAKE_INSTALL_LIBDIR}/jni CACHE PATH
  "Folder of libdivizira.so, relative to the prefix (or absolute)")
set(DIVIZIRA_INSTALL_JAVADIR ${CMAKE_INSTALL_DATADIR}/java)
set(DIVIZIRA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/divizira)

# Under /usr the platform libraries sit in the linker's own search path, and a run path
# would only get in the way of a site's replacements. Elsewhere each installed binary finds
# them through a path relative to itself.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(CMAKE_INSTALL_RPATH "$ORIGIN")
  if(IS_ABSOLUTE "${DIVIZIRA_INSTALL_JNIDIR}")
    set(jni_abs ${DIVIZIRA_INSTALL_JNIDIR})
  else()
    set(jni_abs ${CMAKE_INSTALL_PREFIX}/${DIVIZIRA_INSTALL_JNIDIR})
  endif()
  file(RELATIVE_PATH jni_to_lib ${jni_abs} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(DIVIZIRA_JNI_INSTALL_RPATH "$ORIGIN/${jni_to_lib}")
  # The conformance kit in bin/ opens the platform libraries by name with dlopen, which
  # searches the program's own run path.
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(DIVIZIRA_BIN_INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()

# An install copies the binaries that the preinstall target relinks with their install run
# paths (CMAKE_NO_BUILTIN_CHRPATH): build it first, so that a plain `cmake --install` works
# too and never copies a relinked file older than its build.
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" --target preinstall
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR \"The binaries could not be relinked for the install\")
endif()" ALL_COMPONENTS)

# The build tree mirrors the installed share/ folders, so that the demonstration jar finds
# the library jar through the same relative Class-Path in both.
set(DIVIZIRA_BUILD_JAVADIR ${CMAKE_BINARY_DIR}/share/java)
set(DIVIZIRA_BUILD_DATADIR ${CMAKE_BINARY_DIR}/share/divizira)

# Dated entries, no build folder in any file.
include(${CMAKE_CURRENT_LIST_DIR}/Reproducible.cmake)
