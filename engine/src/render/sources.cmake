# The canvas renderer: element table, queries, GPU layer (OpenGL 4.3 through EGL and libepoxy)
# and the render thread.
find_package(PkgConfig REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
find_package(Threads REQUIRED)

set(ZEFRA_RENDER_DIR ${CMAKE_CURRENT_LIST_DIR})
target_sources(zefra_engine PRIVATE
  ${ZEFRA_RENDER_DIR}/encode.cpp
  ${ZEFRA_RENDER_DIR}/exports.cpp
  ${ZEFRA_RENDER_DIR}/frame.cpp
  ${ZEFRA_RENDER_DIR}/frame_exports.cpp
  ${ZEFRA_RENDER_DIR}/gpu.cpp
  ${ZEFRA_RENDER_DIR}/grid.cpp
  ${ZEFRA_RENDER_DIR}/line_exports.cpp
  ${ZEFRA_RENDER_DIR}/pool.cpp
  ${ZEFRA_RENDER_DIR}/render_loop.cpp
  ${ZEFRA_RENDER_DIR}/shader.cpp
  ${ZEFRA_RENDER_DIR}/state.cpp
  ${ZEFRA_RENDER_DIR}/table.cpp
  ${ZEFRA_RENDER_DIR}/upload.cpp)
target_link_libraries(zefra_engine PRIVATE PkgConfig::EPOXY Threads::Threads)

if(TESSARY_TESTS)
  file(GLOB ZEFRA_RENDER_TESTS CONFIGURE_DEPENDS ${ZEFRA_RENDER_DIR}/tests/*_test.cpp)
  tessary_test(zefra_engine_render_tests ${ZEFRA_RENDER_TESTS} LIBS zefra_engine)
  # The board index tests reach the engine handle's input side (app_ffi).
  target_include_directories(zefra_engine_render_tests PRIVATE ${ZEFRA_RENDER_DIR} ${ZEFRA_RENDER_DIR}/..)
  target_link_libraries(zefra_engine_render_tests PRIVATE PkgConfig::EPOXY)
endif()
