# Usage statistics: the recorder's gesture samples and the ce_tel_* exports that feed them.
target_sources(zefra_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/recorder.cpp)
