# One library per source folder; sources are picked up by glob so that adding a
# file never needs an edit here.
#
#   kvo_library(NAME name DEPS dep...)          core sources (*.cpp) of this folder
#   kvo_library(... UI_DEPS dep...)             plus ui/*.cpp as library name_ui on Qt
# Keeps the names in ARGN that are targets: a folder may name libraries that
# do not exist yet (no sources, or no Qt on this machine).
function(kvo_existing_targets out)
  set(found)
  foreach(t ${ARGN})
    if(TARGET ${t} OR t MATCHES "::")
      list(APPEND found ${t})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(kvo_library)
  cmake_parse_arguments(KL "" "NAME" "DEPS;UI_DEPS" ${ARGN})
  file(GLOB core_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB core_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(core_sources)
    add_library(${KL_NAME} STATIC ${core_sources} ${core_headers})
    target_include_directories(${KL_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${KL_NAME} PUBLIC ${KL_DEPS})
  else()
    add_library(${KL_NAME} INTERFACE)
    target_include_directories(${KL_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${KL_NAME} INTERFACE ${KL_DEPS})
  endif()

  file(GLOB ui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.qrc)
  file(GLOB ui_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  if(ui_sources AND Qt6_FOUND)
    kvo_existing_targets(ui_deps ${KL_UI_DEPS})
    add_library(${KL_NAME}_ui STATIC ${ui_sources} ${ui_headers})
    target_link_libraries(${KL_NAME}_ui PUBLIC ${KL_NAME} ${ui_deps} Qt6::Widgets
                          Qt6::PrintSupport)
  endif()
endfunction()

# One GoogleTest executable per test folder: every *_test.cpp in it.
# Qt-based tests (ui/*_test.cpp) go into a second executable that runs offscreen.
function(kvo_tests)
  cmake_parse_arguments(KT "" "NAME" "DEPS;UI_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  kvo_existing_targets(deps ${KT_DEPS})
  kvo_existing_targets(ui_deps ${KT_UI_DEPS})
  if(sources)
    add_executable(${KT_NAME}_tests ${sources} ${helpers})
    target_link_libraries(${KT_NAME}_tests PRIVATE ${deps} GTest::gtest GTest::gmock
                          GTest::gtest_main)
    target_include_directories(${KT_NAME}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                               ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${KT_NAME}_tests PRIVATE
                               KVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                               KVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${KT_NAME}_tests DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  file(GLOB ui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*_test.cpp)
  if(ui_sources AND Qt6_FOUND)
    file(GLOB ui_helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*_fixture.cpp)
    add_executable(${KT_NAME}_ui_tests ${ui_sources} ${ui_helpers})
    target_link_libraries(${KT_NAME}_ui_tests PRIVATE ${deps} ${ui_deps} Qt6::Widgets Qt6::Test
                          GTest::gtest GTest::gmock kvo_qt_gtest_main)
    target_include_directories(${KT_NAME}_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                               ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${KT_NAME}_ui_tests PRIVATE
                               KVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                               KVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${KT_NAME}_ui_tests DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
