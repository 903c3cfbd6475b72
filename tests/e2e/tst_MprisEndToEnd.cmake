# SPDX-License-Identifier: GPL-3.0-or-later
# halvane inherits the test's sanitizer settings; its Qt Quick caches are told apart from real
# leaks (tests/lsan.supp) only on fully unwound stacks, as Qt is built without frame pointers.
set_property(TEST ${test_target} APPEND PROPERTY ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:fast_unwind_on_malloc=0")
