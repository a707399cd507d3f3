# One static library per source folder; sources are picked up by glob so that
# adding a file needs no edit here.  Further arguments name subfolders whose
# sources belong to the same library (core/neighbours).
function(sv_add_folder_library name)
  set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_sub ${ARGN})
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/*.h)
  endforeach()
  file(GLOB _sources CONFIGURE_DEPENDS ${_globs})
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# Every tests/<folder>/*_test.cpp becomes one GoogleTest executable.  The
# label comes from the file name: *_net_test (loopback sockets), *_gui_test
# (needs a display, run under Xvfb), *_peer_test (real game servers), any
# other *_test is a unit test.
function(sv_add_folder_tests folder)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  foreach(_src ${_tests})
    get_filename_component(_base ${_src} NAME_WE)
    set(_target ${folder}_${_base})
    add_executable(${_target} ${_src})
    set(_label unit)
    set(_serial FALSE)
    set(_main GTest::gtest_main)
    if(_base MATCHES "_net_test$")
      set(_label net)
    elseif(_base MATCHES "_gui_test$")
      set(_label gui)
      # Simulated clicks and keys go to whatever window has the focus on the
      # shared display, so GUI tests never run side by side.
      set(_serial TRUE)
      # GUI tests start wx (under Xvfb) in their own main.
      set(_main sv_guitest_main)
    elseif(_base MATCHES "_peer_test$")
      set(_label peer)
    endif()
    target_link_libraries(${_target} PRIVATE ${ARGN} sv_testsupport GTest::gtest GTest::gmock ${_main})
    # `sv_<label>_tests` builds every test executable of one label.
    if(NOT TARGET sv_${_label}_tests)
      add_custom_target(sv_${_label}_tests)
    endif()
    add_dependencies(sv_${_label}_tests ${_target})
    gtest_discover_tests(${_target}
      PROPERTIES LABELS ${_label} RUN_SERIAL ${_serial}
      DISCOVERY_TIMEOUT 60
      # Listed when ctest runs (under Xvfb for GUI tests), not at build time.
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${folder}.")
  endforeach()
endfunction()
