# SPDX-License-Identifier: GPL-3.0-or-later
# The menu entry's test starts the program its Exec names.
add_dependencies(${test_target} halvane)
