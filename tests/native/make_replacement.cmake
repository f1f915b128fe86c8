# Writes a test replacement of a class of src/java (cmake -P): the class as it stands, with
# a first line in its constructor that refuses (Refusal) when FIELD equals MARKER, and, when
# COUNTED, a static field `constructed` that the constructor counts in before that line.
# Any other change of the class is carried over as it is; a class whose constructor or
# declaration cannot be found ends the build, rather than yield a replacement that refuses
# nothing.
# usage: cmake -DSOURCE=<.java> -DOUTPUT=<.java> -DFIELD=<expression> -DMARKER=<Class.NAME>
#              -DCOUNTED=<ON|OFF> -P make_replacement.cmake
foreach(var SOURCE OUTPUT FIELD MARKER COUNTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_replacement.cmake: ${var} is not given")
  endif()
endforeach()
get_filename_component(class ${SOURCE} NAME_WE)
string(REGEX REPLACE "\\.[^.]*$" "" marker_class "${MARKER}")
set(marker_package com.kel.tolvane.fabric_management.pmgrs.common)
file(READ ${SOURCE} text)

# Replaces the one match of pattern in text by replacement; the build stops on none or more.
function(replace_once what pattern replacement)
  # Counted through a mark, as a match holding ";" would count as two list entries.
  string(REGEX REPLACE "${pattern}" "@REPLACED@" marked "${text}")
  string(REGEX MATCHALL "@REPLACED@" matches "${marked}")
  list(LENGTH matches n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "${SOURCE}: ${n} matches of the ${what}, one expected")
  endif()
  string(REGEX REPLACE "${pattern}" "${replacement}" text "${text}")
  set(text "${text}" PARENT_SCOPE)
endfunction()

set(lines "        Refusal.refuse(${FIELD} == ${MARKER}, \"${class}\");\n")
if(COUNTED)
  set(lines "        constructed++;\n${lines}")
  replace_once("class declaration" "(\npublic class ${class} {\n)" "\\1    public static int constructed;\n")
endif()
# The constructor's parameters may span lines; its body opens at the first "{" after them.
replace_once("constructor" "(\n    public ${class}\\([^{]*{\n)" "\\1${lines}")

string(REGEX MATCH "^package ([a-z_.]+);" package_line "${text}")
if(NOT CMAKE_MATCH_1 STREQUAL marker_package)
  replace_once("package line" "(package [a-z_.]+;\n)"
    "\\1\nimport ${marker_package}.${marker_class};\nimport ${marker_package}.Refusal;\n")
endif()

file(WRITE ${OUTPUT}.part "// Written by the build from ${class}.java (tests/native/make_replacement.cmake).\n${text}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
