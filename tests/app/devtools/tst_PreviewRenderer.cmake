# SPDX-License-Identifier: GPL-3.0-or-later
halvane_test_full_stacks(${test_target})
