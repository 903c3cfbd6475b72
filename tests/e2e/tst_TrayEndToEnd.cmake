# SPDX-License-Identifier: GPL-3.0-or-later
target_link_libraries(${test_target} PRIVATE Qt6::DBus)
halvane_test_full_stacks(${test_target})
