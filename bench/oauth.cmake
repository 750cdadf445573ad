# One return listener under a stream of over-long requests: 500 connections of
# 8193 bytes each, then a valid return. Prints the resident-memory growth and
# the median time per 400 answer. Run by hand, not by ctest.
if(TARGET vq_test_support)
  add_executable(vq_oauth_listener_bench
    ${CMAKE_CURRENT_LIST_DIR}/oauth_listener_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/integration/oauth/loopback_client.cpp)
  target_include_directories(vq_oauth_listener_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration/oauth)
  target_link_libraries(vq_oauth_listener_bench PRIVATE vq_oauth vq_build_settings vq_test_support)
  vq_target_defaults(vq_oauth_listener_bench)
endif()
