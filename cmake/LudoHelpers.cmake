# ludo_add_test(NAME SOURCES ... LIBS ...): one GoogleTest binary, registered with CTest.
function(ludo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;LUDO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 600)
endfunction()

# ludo_use_mimalloc(TARGET): the program takes malloc and free from mimalloc. Linking the shared
# library is enough: it comes before libc in the program's lookup order, so every allocation,
# libraries' included, goes through it. --no-as-needed keeps it although no symbol of its own is used.
function(ludo_use_mimalloc target)
  if(TARGET mimalloc)
    target_link_libraries(${target} PRIVATE -Wl,--no-as-needed mimalloc)
  endif()
endfunction()
