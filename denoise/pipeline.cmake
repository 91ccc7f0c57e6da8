# The CPU segment function and its four-level pipeline; they call the Haar, 5/3 and shrinkage
# kernel families through their tables.
wdn_add_family(pipeline
  ${CMAKE_CURRENT_LIST_DIR}/pipeline_controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm_segment.cpp)
