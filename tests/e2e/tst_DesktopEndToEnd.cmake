target_link_libraries(${test_target} PRIVATE Qt6::DBus)
target_compile_definitions(${test_target} PRIVATE HALVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_property(TEST ${test_target} APPEND PROPERTY ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:fast_unwind_on_malloc=0")
