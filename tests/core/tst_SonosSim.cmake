# SPDX-License-Identifier: GPL-3.0-or-later
target_link_libraries(${test_target} PRIVATE SonosSim)
target_compile_definitions(${test_target} PRIVATE
  SONOS_SIM_HOUSEHOLDS="${CMAKE_SOURCE_DIR}/tools/sonos-sim/households")
add_dependencies(${test_target} sonos-sim)
