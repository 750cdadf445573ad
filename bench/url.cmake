# URL parser throughput over the conformance inputs; run by hand, not by ctest.
add_executable(vq_url_bench ${CMAKE_CURRENT_SOURCE_DIR}/url_bench.cpp)
target_link_libraries(vq_url_bench PRIVATE vq_url nlohmann_json::nlohmann_json)
target_compile_definitions(vq_url_bench PRIVATE VQ_TESTDATA_DIR="${VQ_TESTDATA_DIR}")
vq_target_defaults(vq_url_bench)
