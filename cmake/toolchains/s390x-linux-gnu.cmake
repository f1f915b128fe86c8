# s390x, big-endian: -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
# -DDIVIZIRA_TARGET_ROOT=DIR (see debian-cross.cmake; scripts/test-cross.sh s390x does it all).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(DIVIZIRA_TRIPLET s390x-linux-gnu)
set(DIVIZIRA_DEB_ARCH s390x)
set(DIVIZIRA_QEMU_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
