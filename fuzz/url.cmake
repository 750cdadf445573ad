# URL parser round trip (libFuzzer). Seed it with the inputs of urltestdata.json.
add_executable(vq_url_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/url_fuzz.cpp)
target_link_libraries(vq_url_fuzz PRIVATE vq_url)
target_link_options(vq_url_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
# An undefined-behaviour report must stop the run like a crash does.
target_compile_options(vq_url_fuzz PRIVATE -fno-sanitize-recover=undefined)
target_compile_options(vq_url PRIVATE -fno-sanitize-recover=undefined)
vq_target_defaults(vq_url_fuzz)
