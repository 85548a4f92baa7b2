# The packaging step's bundle marker stamper. It shares the marker code with
# the program but none of the program's libraries.
add_executable(stamp_bundle
  ${CMAKE_CURRENT_LIST_DIR}/stamp_bundle.cpp
  ${PROJECT_SOURCE_DIR}/src/update/bundle_marker.cpp
  ${PROJECT_SOURCE_DIR}/src/update/bundle_stamp.cpp)
target_include_directories(stamp_bundle PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_features(stamp_bundle PRIVATE cxx_std_23)
