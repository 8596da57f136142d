# One static library per subsystem folder: every .cpp and .h in the folder (and below) belongs to it.
function(tundra_subsystem name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/CMakeFiles/")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(compiled)
    add_library(tundra_${name} STATIC ${sources})
    target_include_directories(tundra_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tundra_${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()  # headers only so far
    add_library(tundra_${name} INTERFACE ${sources})
    target_include_directories(tundra_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tundra_${name} INTERFACE ${ARG_PUBLIC_DEPS})
  endif()
endfunction()

# One GoogleTest executable per test folder, every .cpp in it, discovered by CTest:
# tundra_test_suite(name libs... [GUI | X11] [SOUND] [ROOT] [RESOURCE_LOCK lock] [SKIP_RETURN_CODE code]).
# Tests of suites that name the same lock never run at the same time. GUI suites run under a
# QApplication on the offscreen platform; X11 suites show real windows on the X server of the tests
# (DISPLAY, started by scripts/test.d/services-x11.sh), one suite at a time. SOUND suites play into the
# sound server of the tests (PULSE_SERVER, scripts/test.d/services-pulseaudio.sh), one at a time; ROOT
# suites make private namespaces, which needs root. What a suite needs is its tests' CTest labels (x11,
# sound, root), so `ctest -L x11` runs them and `ctest -LE 'x11|sound|root'` the rest. A test that ends
# with the skip code (given by the emulator that runs it, where what it needs is missing) counts as
# skipped.
function(tundra_test_suite name)
  cmake_parse_arguments(ARG "GUI;X11;SOUND;ROOT" "RESOURCE_LOCK;SKIP_RETURN_CODE" "" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  if(ARG_GUI OR ARG_X11)
    target_link_libraries(test_${name} PRIVATE tundra_gui_test_support ${ARG_UNPARSED_ARGUMENTS})
  else()
    target_link_libraries(test_${name} PRIVATE tundra_test_support ${ARG_UNPARSED_ARGUMENTS})
  endif()
  set(timeout 300)
  set(platform offscreen)
  set(labels "")
  if(ARG_X11)
    set(platform xcb)
    list(APPEND labels x11)
    list(APPEND ARG_RESOURCE_LOCK x11)
  endif()
  if(ARG_SOUND)
    list(APPEND labels sound)
    list(APPEND ARG_RESOURCE_LOCK pulseaudio)
  endif()
  if(ARG_ROOT)
    list(APPEND labels root)
    # A ROOT suite plays whole sessions through the real receiver in real time: minutes on a busy machine.
    set(timeout 900)
  endif()
  set(properties TIMEOUT ${timeout} ENVIRONMENT "QT_QPA_PLATFORM=${platform}")
  if(ARG_SKIP_RETURN_CODE)
    list(APPEND properties SKIP_RETURN_CODE ${ARG_SKIP_RETURN_CODE})
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
  # Discovery passes its properties on as one flat list, which splits a list value (two labels); the
  # lists are set by a script CTest reads after the discovered tests.
  if(labels OR ARG_RESOURCE_LOCK)
    set(lists_script ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_lists.cmake)
    file(WRITE ${lists_script}
         "if(test_${name}_TESTS)\n"
         "  set_tests_properties(\${test_${name}_TESTS} PROPERTIES LABELS \"${labels}\" RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lists_script})
  endif()
endfunction()

# Sources that Qt's tools generate into the build tree (QML compiled to C++, type registrations,
# resources) are not ours to mend: they compile without warnings, so a warning always points at our code.
function(tundra_quiet_generated_sources dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      string(FIND "${source}" "${PROJECT_BINARY_DIR}/" at)
      if(at EQUAL 0)
        set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -w)
      endif()
    endforeach()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    tundra_quiet_generated_sources(${subdirectory})
  endforeach()
endfunction()
