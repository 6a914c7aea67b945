# Canvas input: ce_input, the answer lists and the board index exports over the input state
# machine `zefra_app`.
target_sources(zefra_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/input_ffi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/board_ffi.cpp)
