# SPDX-License-Identifier: GPL-3.0-or-later
# Runs against the simulated household in-process.
target_link_libraries(${test_target} PRIVATE SonosSim)
