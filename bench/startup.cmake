# The start-up benchmark's yardstick: a minimal WebKitGTK program. The
# benchmark itself (startup.py) runs it and the client in the end-to-end
# sandbox: `cmake --build <dir> --target bench-startup`.
add_executable(vq_startup_minimal ${CMAKE_CURRENT_LIST_DIR}/startup_minimal.cpp)
target_link_libraries(vq_startup_minimal PRIVATE PkgConfig::GTK)
vq_target_defaults(vq_startup_minimal)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TARGET vornel-quisk)
  add_custom_target(bench-startup
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/startup.py
            --client $<TARGET_FILE:vornel-quisk>
            --minimal $<TARGET_FILE:vq_startup_minimal>
            --artifacts ${CMAKE_BINARY_DIR}/bench-artifacts
    DEPENDS vornel-quisk vq_startup_minimal
    USES_TERMINAL
    COMMENT "Start-up benchmark: the client against a minimal WebKitGTK program")
endif()
