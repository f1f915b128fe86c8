# arm64 (aarch64), little-endian: -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# -DDIVIZIRA_TARGET_ROOT=DIR (see debian-cross.cmake; scripts/test-cross.sh arm64 does it all).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DIVIZIRA_TRIPLET aarch64-linux-gnu)
set(DIVIZIRA_DEB_ARCH arm64)
set(DIVIZIRA_QEMU_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
