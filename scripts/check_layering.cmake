# Fails when a library of src/ includes a header of a library beside or above it.
#
#   cmake -DSOURCE_DIR=<folder holding the libraries' folders> -P check_layering.cmake
#
# The libraries stand in this order, each allowed to include only itself and those below it:
#
#   common < compiler < data < link < acquisition < (simulator, plot) < (app, cli)
#
# with the sequence library beside that column: it stands on compiler and common alone, and
# simulator, plot, app and cli may stand on it. Libraries on one level (simulator and plot, app
# and cli) never include each other. A folder inside a library (plot/qt, link/transport) is part
# of it.
#
# The Python module (-DPYTHON_DIR=<its source folder>, optional) is a front end beside app and
# cli: it stands on every library below them and includes neither.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layering: give -DSOURCE_DIR=<the src folder>")
endif()

set(below_common "")
set(below_compiler common)
set(below_data common compiler)
set(below_link common compiler data)
set(below_acquisition common compiler data link)
set(below_sequence common compiler)
set(below_simulator common compiler data link acquisition sequence)
set(below_plot common compiler data link acquisition sequence)
set(below_app common compiler data link acquisition sequence simulator plot)
set(below_cli common compiler data link acquisition sequence simulator plot)
set(libraries common compiler data link acquisition sequence simulator plot app cli)

set(below_python ${below_cli})

set(violations "")
set(checked ${libraries})
if(PYTHON_DIR)
  list(APPEND checked python)
endif()
foreach(library IN LISTS checked)
  if(library STREQUAL "python")
    file(GLOB_RECURSE files "${PYTHON_DIR}/*.h" "${PYTHON_DIR}/*.cpp")
  else()
    file(GLOB_RECURSE files "${SOURCE_DIR}/${library}/*.h" "${SOURCE_DIR}/${library}/*.cpp")
  endif()
  set(allowed ${library} ${below_${library}})
  list(JOIN allowed ", " allowedText)
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" target "${line}")
      if(NOT target IN_LIST libraries)
        continue()
      endif()
      if(NOT target IN_LIST allowed)
        file(RELATIVE_PATH where "${SOURCE_DIR}" "${file}")
        string(STRIP "${line}" line)
        list(APPEND violations "${where}: ${line} (${library} may include only ${allowedText})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(LENGTH violations count)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "${count} include(s) against the library layering:\n  ${text}")
endif()
