# quorin_library(<name> DEPS <targets...>)
# Builds the folder's sources as one static library; a folder without
# sources yet becomes an interface library so that dependents still link.
function(quorin_library name)
  cmake_parse_arguments(QL "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${QL_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${QL_DEPS})
  endif()
endfunction()

# Tests that spend their time in an outside program that computes (lilypond,
# the package script): several times slower on a busy machine, so their limit
# is one that only a hang reaches. Other tests wait at most a minute for any
# one thing (testutil::kPatience) and stay within 120 s.
set(QUORIN_LONG_TESTS "LilypondTest.Lilypond*:LilypondCorpus.*:DepsScript.*")
set(QUORIN_LONG_TEST_SECONDS 600)

# quorin_test_dir(<folder> DEPS <targets...>)
# One test executable per folder of tests/, with the shared test main.
# Suites named RealInput* move the pointer and type on the shared display, so
# they run alone: another test's window could take their clicks and keys.
# The tests are listed as ctest runs; a busy machine may take seconds for it.
function(quorin_test_dir folder)
  cmake_parse_arguments(QT "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe ${folder}_tests)
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE quorin_test_common ${QT_DEPS} GTest::gtest GTest::gmock)
  target_compile_definitions(${exe} PRIVATE
    QUORIN_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus"
    QUORIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUORIN_LONG_TEST_SECONDS=${QUORIN_LONG_TEST_SECONDS})
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_FILTER "-RealInput*:${QUORIN_LONG_TESTS}"
    TEST_LIST ${exe}_shared
    PROPERTIES TIMEOUT 120)
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_FILTER "${QUORIN_LONG_TESTS}"
    TEST_LIST ${exe}_long
    PROPERTIES TIMEOUT ${QUORIN_LONG_TEST_SECONDS})
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_FILTER "RealInput*"
    TEST_LIST ${exe}_alone
    PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
endfunction()
