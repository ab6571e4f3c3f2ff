# Helpers that give every target of ours the same warnings and sanitizer flags.

set(HSVR_WARNINGS -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor -Wno-unknown-pragmas)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Checks the GUARDED_BY / REQUIRES annotations of ThreadAnnotations.h.
  list(APPEND HSVR_WARNINGS -Wthread-safety)
endif()

if(HSVR_SANITIZE STREQUAL "address")
  # Without the vptr check: its runtime (libubsan) reads a vtable it has not
  # seen before through a pipe of its own, so when the process is out of
  # descriptors, which tests of the descriptor limit bring about on purpose,
  # it reports every such virtual call as one on an invalid object.
  set(HSVR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr
                           -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(HSVR_SANITIZE STREQUAL "thread")
  set(HSVR_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT HSVR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HSVR_SANITIZE must be empty, 'address' or 'thread'")
endif()
# Sanitizer builds also check, at the entries of the process-manager thread and
# the window loop, that the owner calls them (debug builds always do).
set(HSVR_SANITIZER_DEFINITIONS "")
if(NOT HSVR_SANITIZE STREQUAL "")
  set(HSVR_SANITIZER_DEFINITIONS HSVR_THREAD_CHECKS=1)
endif()

function(hsvr_target_options target)
  target_compile_options(${target} PRIVATE ${HSVR_WARNINGS} ${HSVR_SANITIZER_FLAGS})
  target_compile_definitions(${target} PRIVATE ${HSVR_SANITIZER_DEFINITIONS})
  target_link_options(${target} PRIVATE ${HSVR_SANITIZER_FLAGS})
endfunction()

# hsvr_library(<name> SOURCES ... DEPENDS ...): one static library per layer folder.
function(hsvr_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;SYSTEM_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_SYSTEM_LIBS})
  target_compile_options(${name} PUBLIC ${HSVR_SANITIZER_FLAGS})
  target_compile_definitions(${name} PUBLIC ${HSVR_SANITIZER_DEFINITIONS})
  target_link_options(${name} PUBLIC ${HSVR_SANITIZER_FLAGS})
  target_compile_options(${name} PRIVATE ${HSVR_WARNINGS})
  # Recorded for the layer check: the library, its folder under src/ and the
  # libraries of ours it may use.
  file(RELATIVE_PATH layer_dir ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(layer_line "${name} ${layer_dir}")
  foreach(dep IN LISTS ARG_DEPENDS)
    if(dep MATCHES "^hsvr_")
      string(APPEND layer_line " ${dep}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY HSVR_LAYERS "${layer_line}")
endfunction()

# Writes <build>/layers.txt, one line per library: name, folder, the
# libraries it depends on. The layer check reads it.
function(hsvr_write_layers)
  get_property(layers GLOBAL PROPERTY HSVR_LAYERS)
  list(JOIN layers "\n" text)
  file(WRITE ${PROJECT_BINARY_DIR}/layers.txt "${text}\n")
endfunction()

# hsvr_test(<name> SOURCES ... DEPENDS ... [LABELS ...] [FIXTURES ...] [RUN_SERIAL]):
# one GoogleTest program per layer, every test case registered with CTest
# under its own name. FIXTURES names CTest fixtures the cases need (hsvr_db:
# the private database cluster); RUN_SERIAL runs the cases one at a time.
function(hsvr_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "" "SOURCES;DEPENDS;LABELS;FIXTURES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  hsvr_target_options(${name})
  set(properties LABELS "${ARG_LABELS}")
  if(ARG_FIXTURES)
    list(APPEND properties FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  if(ARG_RUN_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  foreach(label IN LISTS ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY HSVR_TESTS_LABELLED_${label} ${name})
  endforeach()
endfunction()

# The test programs carrying any of the labels, for passes that build a few
# labels alone (the sanitizer passes of scripts/test.sh).
function(hsvr_tests_labelled out)
  set(programs "")
  foreach(label IN LISTS ARGN)
    get_property(labelled GLOBAL PROPERTY HSVR_TESTS_LABELLED_${label})
    list(APPEND programs ${labelled})
  endforeach()
  list(REMOVE_DUPLICATES programs)
  set(${out} ${programs} PARENT_SCOPE)
endfunction()
