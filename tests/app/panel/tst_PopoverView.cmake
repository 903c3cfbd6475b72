# Qt Quick and QML keep caches for the life of the process. Their allocations are told apart
# (tests/lsan.supp) only on fully unwound stacks, as Qt is built without frame pointers.
set_property(TEST ${test_target} APPEND PROPERTY ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:fast_unwind_on_malloc=0:malloc_context_size=16")
# Once more with the QML compiled at load time instead of the compiled-in code, so that a
# binding that works in only one of the two forms fails a test.
add_test(NAME ${test_target}_nodiskcache COMMAND ${test_target})
get_test_property(${test_target} ENVIRONMENT test_env)
set_tests_properties(${test_target}_nodiskcache PROPERTIES ENVIRONMENT "${test_env};QML_DISABLE_DISK_CACHE=1"
  TIMEOUT 300)
