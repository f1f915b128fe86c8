# How the tests run what the build made. Natively, as it is. In a cross build (the toolchain
# sets CMAKE_CROSSCOMPILING_EMULATOR), under the emulator: ctest itself puts it before the
# programs that add_test names, and a program that a script, a test or a JVM starts by path
# (a daemon, a helper, java) is given as a small script that execs the emulator on it.
#
# DIVIZIRA_TEST_JAVA: the java command of the tests, the target's JVM on a cross build.
# DIVIZIRA_EMULATOR: the command, words joined by spaces, that runs a target program (empty natively).
# divizira_runnable(TARGET VAR): VAR is a path that runs TARGET's program on this machine.
# DIVIZIRA_NATIVE_ONLY_REASON: why a test that runs a host tool on the built programs
# (valgrind) cannot run here; empty natively.
set(DIVIZIRA_EMULATED_DIR ${CMAKE_BINARY_DIR}/emulated)

function(divizira_emulated_script name command out_var)
  set(${out_var} ${DIVIZIRA_EMULATED_DIR}/${name} PARENT_SCOPE)
  # One script for each program, however many tests name it.
  get_property(made GLOBAL PROPERTY DIVIZIRA_EMULATED_SCRIPTS)
  if(name IN_LIST made)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY DIVIZIRA_EMULATED_SCRIPTS ${name})
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  file(GENERATE OUTPUT ${DIVIZIRA_EMULATED_DIR}/${name}
    CONTENT "#!/bin/sh\nexec ${emulator} ${command} \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

function(divizira_runnable target out_var)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    divizira_emulated_script(${target} $<TARGET_FILE:${target}> path)
  else()
    set(path $<TARGET_FILE:${target}>)
  endif()
  set(${out_var} ${path} PARENT_SCOPE)
endfunction()

if(CMAKE_CROSSCOMPILING_EMULATOR)
  if(NOT DIVIZIRA_TARGET_JDK_HOME OR NOT EXISTS ${DIVIZIRA_TARGET_JDK_HOME}/bin/java)
    message(FATAL_ERROR "A cross build runs its tests on the target's JDK: none at "
      "'${DIVIZIRA_TARGET_JDK_HOME}' (set DIVIZIRA_TARGET_JDK_HOME)")
  endif()
  # The JVM starts programs through its helper jspawnhelper, a target program that this
  # machine cannot exec itself; forked, it execs the command given, an emulator script.
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " DIVIZIRA_EMULATOR)
  divizira_emulated_script(java "${DIVIZIRA_TARGET_JDK_HOME}/bin/java -Djdk.lang.Process.launchMechanism=FORK"
    DIVIZIRA_TEST_JAVA)
  set(DIVIZIRA_NATIVE_ONLY_REASON
    "valgrind runs programs of this machine only, and these are built for ${CMAKE_SYSTEM_PROCESSOR}")
else()
  set(DIVIZIRA_TEST_JAVA ${Java_JAVA_EXECUTABLE})
  set(DIVIZIRA_EMULATOR "")
  set(DIVIZIRA_NATIVE_ONLY_REASON "")
endif()

# A test that cannot run here: it stays in the suite, prints its reason and counts as
# skipped; the label lets scripts list the reasons (ctest shows only a skip's name).
function(divizira_skipped_test name reason)
  message(STATUS "${name} is skipped on this build: ${reason}")
  add_test(NAME ${name} COMMAND sh -c "echo \"SKIPPED $1: $2\"; exit 77" sh ${name} "${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${TEST_TIMEOUT_SHORT}
    LABELS skipped_here)
endfunction()
