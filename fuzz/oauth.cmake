# The Discord return's two pure checks (libFuzzer). Only src/url is configured
# in fuzz mode, so the checks and the address predicates they call are
# compiled straight into the targets.
foreach(name callback authorization)
  set(target vq_oauth_${name}_fuzz)
  add_executable(${target}
    ${CMAKE_CURRENT_SOURCE_DIR}/oauth_${name}_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/src/oauth/callback_request.cpp
    ${PROJECT_SOURCE_DIR}/src/oauth/authorization_url.cpp
    ${PROJECT_SOURCE_DIR}/src/navigation/address_checks.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE vq_url vq_build_settings)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_compile_options(${target} PRIVATE -fno-sanitize-recover=undefined)
  vq_target_defaults(${target})
endforeach()
