# SPDX-License-Identifier: GPL-3.0-or-later
halvane_test_full_stacks(${test_target})
# Once more with the QML compiled at load time instead of the compiled-in code, so that a
# binding that works in only one of the two forms fails a test.
halvane_test_again(${test_target} nodiskcache QML_DISABLE_DISK_CACHE=1)
