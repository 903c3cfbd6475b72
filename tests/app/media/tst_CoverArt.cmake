# SPDX-License-Identifier: GPL-3.0-or-later
# Art is served by the simulated household in-process.
target_link_libraries(${test_target} PRIVATE SonosSim)
