# The hardening flags Debian builds every package with, for every binary of the build (the
# shipped libraries and daemon, and the tests built the same way). Where dpkg-buildflags is
# installed its flags are taken, with every hardening feature asked for (bindnow is not on
# by default) and DEB_BUILD_MAINT_OPTIONS or DEB_*FLAGS_* of the environment applied by it
# as for a package; then any flag of the fixed set below that it lacks is added: that set is
# the floor (Debian 12's dpkg knows neither stack-clash nor control-flow protection). The
# build type keeps the optimisation and debug level (-O and -g of dpkg's set are left out),
# and the file prefix maps are the project's own (below), not dpkg's, which map whatever
# folder cmake happens to be run from.
option(DIVIZIRA_HARDENING "Build with the distribution's hardening flags" ON)

# Sources and build tree both appear as "." in debug information and in __FILE__, so that
# two builds from two folders give the same bytes; a debugger started in the source folder
# finds the sources. The build tree's map comes last, so it wins where it lies inside the
# source tree.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)

if(NOT DIVIZIRA_HARDENING)
  return()
endif()

include(CheckCCompilerFlag)
set(hardening_compile -fstack-protector-strong -Wformat -Werror=format-security)
# Not known on every architecture (control-flow protection is x86's).
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "HAS${flag}" var)
  check_c_compiler_flag(${flag} ${var})
  if(${var})
    list(APPEND hardening_compile ${flag})
  endif()
endforeach()
set(hardening_cpp -D_FORTIFY_SOURCE=2)
set(hardening_link -Wl,-z,relro -Wl,-z,now)

# Adds to list `out` each flag of `extra` whose option is not in it yet (-D_FORTIFY_SOURCE=3
# of a newer dpkg stays, -fcf-protection=full counts as -fcf-protection).
function(hardening_union out extra)
  set(result ${${out}})
  set(keys "")
  foreach(flag ${result})
    string(REGEX REPLACE "^(-D[^=]+|-f[^=]+)=.*$" "\\1" key "${flag}")
    list(APPEND keys "${key}")
  endforeach()
  foreach(flag ${${extra}})
    string(REGEX REPLACE "^(-D[^=]+|-f[^=]+)=.*$" "\\1" key "${flag}")
    if(NOT key IN_LIST keys)
      list(APPEND result ${flag})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
set(flags_C "")
set(flags_CXX "")
set(flags_CPP "")
set(flags_LD "")
if(DPKG_BUILDFLAGS_EXECUTABLE)
  foreach(kind C CXX CPP LD)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env
        "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
        ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}FLAGS
      OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind}FLAGS failed (${rc}); "
        "configure with -DDIVIZIRA_HARDENING=OFF to build without the hardening flags")
    endif()
    separate_arguments(text UNIX_COMMAND "${text}")
    list(FILTER text EXCLUDE REGEX "^-O|^-g|^-f(file|debug|macro)-prefix-map=")
    set(flags_${kind} ${text})
  endforeach()
  set(hardening_source "dpkg-buildflags and the fixed set")
else()
  set(hardening_source "the fixed set (no dpkg-buildflags)")
endif()
hardening_union(flags_C hardening_compile)
hardening_union(flags_CXX hardening_compile)
hardening_union(flags_CPP hardening_cpp)
hardening_union(flags_LD hardening_link)

# _FORTIFY_SOURCE works only with optimisation (a Debug build would warn on every file), and
# under AddressSanitizer (the sanitized and the fuzz builds) the fortified __*_chk copies of
# the C library would take calls away from its interceptors: there it checks them instead.
set(fortify ${flags_CPP})
list(FILTER fortify INCLUDE REGEX "^-D_FORTIFY_SOURCE")
list(FILTER flags_CPP EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
if(DIVIZIRA_SANITIZE OR DIVIZIRA_FUZZ)
  set(fortify "")
endif()

foreach(kind C CXX CPP LD)
  list(JOIN flags_${kind} " " text_${kind})
endforeach()
if(fortify)
  string(STRIP "${text_CPP} ${fortify} (not in Debug)" text_CPP)
endif()
message(STATUS "Hardening flags from ${hardening_source}: C ${text_C}; C++ ${text_CXX}; "
  "preprocessor ${text_CPP}; link ${text_LD}")

# One generator expression a flag: a list inside one would be split where it is stored.
list(TRANSFORM flags_C REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:C>:\\1>")
list(TRANSFORM flags_CXX REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
list(TRANSFORM fortify REPLACE "^(.+)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
add_compile_options(${flags_C} ${flags_CXX} ${flags_CPP} ${fortify})
add_link_options(${flags_LD})
