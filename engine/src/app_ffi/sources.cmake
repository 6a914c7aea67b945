# Canvas input: ce_input, the answer lists and the board index exports over the input state
# machine `zefra_app`.
target_sources(zefra_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/input_ffi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/board_ffi.cpp)
set_target_properties(zefra_app PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(zefra_engine PUBLIC zefra_app)
