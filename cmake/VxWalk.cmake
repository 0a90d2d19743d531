# vx_add_walk(NAME SCRIPT script.py)
# A walk-through of built programs as a person runs them (label `programs`): the script drives
# the programs from outside on an X display of its own, with xdotool, through the shared helpers
# of cmake/walk/walk.py. It needs Xvfb, xdotool, ImageMagick and python3-xlib (scripts/setup.sh).
function(vx_add_walk name)
  cmake_parse_arguments(W "" "SCRIPT" "" ${ARGN})
  get_filename_component(script "${W_SCRIPT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND /usr/bin/python3 "${script}")
  # A walk runs alone: it drives a real window toolkit by the clock of a person's hand, which a
  # machine loaded by the other tests can outrun.
  set_tests_properties(${name} PROPERTIES LABELS programs TIMEOUT 120 RUN_SERIAL TRUE ENVIRONMENT
    "PYTHONPATH=${CMAKE_SOURCE_DIR}/cmake/walk;PYTHONDONTWRITEBYTECODE=1;VX_BIN=${CMAKE_BINARY_DIR}/bin;VX_LIB=${CMAKE_BINARY_DIR}/lib;VX_SHOTS=${CMAKE_BINARY_DIR}/screenshots/programs")
endfunction()
