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
# tundra_test_suite(name libs... [RESOURCE_LOCK lock]). Tests of suites that name the same lock never
# run at the same time (a shared sound server, for one).
function(tundra_test_suite name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE tundra_test_support ${ARG_UNPARSED_ARGUMENTS})
  set(properties TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
endfunction()
