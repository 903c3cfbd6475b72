# SPDX-License-Identifier: GPL-3.0-or-later
# The store's real client against the simulated household in-process, on a private session bus.
target_link_libraries(${test_target} PRIVATE SonosSim Qt6::DBus)
