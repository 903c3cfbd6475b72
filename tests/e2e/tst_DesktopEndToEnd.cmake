# SPDX-License-Identifier: GPL-3.0-or-later
target_link_libraries(${test_target} PRIVATE Qt6::DBus)
target_compile_definitions(${test_target} PRIVATE HALVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# halvane inherits the sanitizer settings; its Qt Quick caches need fully unwound stacks.
halvane_test_full_stacks(${test_target})
