# Shared part of the cross toolchains: a Debian cross compiler (g++-TRIPLET) builds for the
# target, and the target's own Debian packages unpacked into DIVIZIRA_TARGET_ROOT (a folder
# that scripts/test-cross.sh fills with dpkg -x) give its JDK, libcrypt and GoogleTest.
# The compiler keeps its own libc (/usr/TRIPLET); programs run under qemu-user with the
# target root alone as their root (-L), so the two libcs never meet in one process.
# Set before including: DIVIZIRA_TRIPLET, DIVIZIRA_DEB_ARCH, DIVIZIRA_QEMU_ARCH.
set(CMAKE_SYSTEM_NAME Linux)
# Debian's tools asked at configure time (dpkg-buildflags) answer for the target.
set(ENV{DEB_HOST_ARCH} ${DIVIZIRA_DEB_ARCH})
set(CMAKE_C_COMPILER ${DIVIZIRA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DIVIZIRA_TRIPLET}-g++)

# Try-compiles read this file again, with only the variables named here passed on.
if(NOT DIVIZIRA_TARGET_ROOT AND DEFINED ENV{DIVIZIRA_TARGET_ROOT})
  set(DIVIZIRA_TARGET_ROOT $ENV{DIVIZIRA_TARGET_ROOT})
endif()
if(NOT DIVIZIRA_TARGET_ROOT)
  message(FATAL_ERROR "Cross builds need -DDIVIZIRA_TARGET_ROOT=DIR: the target's packages "
    "unpacked (scripts/test-cross.sh ${DIVIZIRA_DEB_ARCH} makes one)")
endif()
set(ENV{DIVIZIRA_TARGET_ROOT} ${DIVIZIRA_TARGET_ROOT})
set(root ${DIVIZIRA_TARGET_ROOT})

# Debian's multiarch folders: the target root's libraries, and lib/TRIPLET for the installed
# ones (GNUInstallDirs picks that itself only in a native build; Debian's own cross builds
# pass it so).
set(CMAKE_LIBRARY_ARCHITECTURE ${DIVIZIRA_TRIPLET})
set(CMAKE_INSTALL_LIBDIR lib/${DIVIZIRA_TRIPLET} CACHE PATH "Object code libraries (lib/${DIVIZIRA_TRIPLET})")
set(CMAKE_FIND_ROOT_PATH ${root} /usr/${DIVIZIRA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A build of its own may look for packages outside the root too (-D...=BOTH).
if(NOT CMAKE_FIND_ROOT_PATH_MODE_PACKAGE)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endif()
# Libraries named plainly (-lcrypt) and those the target's libraries need in turn.
set(libdirs ${root}/usr/lib/${DIVIZIRA_TRIPLET} ${root}/lib/${DIVIZIRA_TRIPLET})
string(REPLACE ";" ":" rpath_link "${libdirs}")
list(TRANSFORM libdirs PREPEND -L)
list(JOIN libdirs " " libdirs)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "${libdirs} -Wl,-rpath-link,${rpath_link}")
endforeach()

# The target's JDK: its headers and libjvm for the build, its java for the tests. The
# host's JDK compiles the Java sources (class files are the same everywhere).
set(DIVIZIRA_TARGET_JDK_HOME ${root}/usr/lib/jvm/java-17-openjdk-${DIVIZIRA_DEB_ARCH})
set(JAVA_INCLUDE_PATH ${DIVIZIRA_TARGET_JDK_HOME}/include CACHE PATH "")
set(JAVA_INCLUDE_PATH2 ${DIVIZIRA_TARGET_JDK_HOME}/include/linux CACHE PATH "")
set(JAVA_AWT_INCLUDE_PATH ${DIVIZIRA_TARGET_JDK_HOME}/include CACHE PATH "")
set(JAVA_JVM_LIBRARY ${DIVIZIRA_TARGET_JDK_HOME}/lib/server/libjvm.so CACHE FILEPATH "")

# Test programs and the target's JVM run under qemu-user with the target root as theirs.
find_program(DIVIZIRA_QEMU qemu-${DIVIZIRA_QEMU_ARCH}-static qemu-${DIVIZIRA_QEMU_ARCH} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DIVIZIRA_QEMU} -L ${root})

# The packages are the target's. dpkg-shlibdeps finds the target's libraries in its root and
# their packages in the root's own package database (cpack runs with DPKG_ADMINDIR set to
# it, and DEB_HOST_ARCH for the target's objdump): DIVIZIRA_CROSS_PACKAGE_ENV.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DIVIZIRA_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${root}/lib/${DIVIZIRA_TRIPLET} ${root}/usr/lib/${DIVIZIRA_TRIPLET})
set(DIVIZIRA_CROSS_PACKAGE_ENV DPKG_ADMINDIR=${root}/var/lib/dpkg DEB_HOST_ARCH=${DIVIZIRA_DEB_ARCH})
