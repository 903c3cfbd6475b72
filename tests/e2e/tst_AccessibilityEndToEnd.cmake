# SPDX-License-Identifier: GPL-3.0-or-later
target_compile_definitions(${test_target} PRIVATE ACCESSIBILITY_TREE_SCRIPT="${dir}/accessibility_tree.py")
# halvane inherits the test's sanitizer settings; its Qt Quick caches are told apart from real
# leaks (tests/lsan.supp) only on fully unwound stacks, as Qt is built without frame pointers.
halvane_test_full_stacks(${test_target})
