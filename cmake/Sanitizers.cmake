# AddressSanitizer and UndefinedBehaviorSanitizer for the library, the stand-ins and the
# native tests, and the one environment every test of such a build runs with.
option(DIVIZIRA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# DIVIZIRA_SANITIZER_ENV: for every test program (ctest ENVIRONMENT items). The embedded or
# started JVM keeps its own signal handling (it takes SIGSEGV for implicit null checks) and
# its own memory, which LeakSanitizer would call leaks: leaks of the library are counted
# through the tests' fakes instead. The interception of __tls_get_addr is off too: it keeps
# track of dynamic thread-local storage for leak detection, of the JVM's many threads.
# DIVIZIRA_SANITIZED_JVM_ENV: for a test that starts a java launcher, which is not built
# with the sanitizers: their runtime is preloaded ahead of the sanitized library, and the C++
# runtime with it, which the launcher does not link: ASan's interceptor of __cxa_throw finds
# the real one only if it is loaded when the runtime starts (a platform library that throws).
set(DIVIZIRA_SANITIZER_ENV "")
set(DIVIZIRA_SANITIZED_JVM_ENV "")
if(DIVIZIRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # GCC reports false maybe-uninitialized warnings in std::regex and std::function under ASan.
  add_compile_options(-Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)

  set(DIVIZIRA_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:verify_asan_link_order=0:intercept_tls_get_addr=0"
    "UBSAN_OPTIONS=print_stacktrace=1")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE libasan OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so.6
    OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(DIVIZIRA_SANITIZED_JVM_ENV "LD_PRELOAD=${libasan}:${libstdcxx}" ${DIVIZIRA_SANITIZER_ENV} "DIVIZIRA_SANITIZED=1")
endif()
