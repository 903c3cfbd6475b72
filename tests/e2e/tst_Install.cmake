# SPDX-License-Identifier: GPL-3.0-or-later
target_compile_definitions(${test_target} PRIVATE
  HALVANE_CMAKE="${CMAKE_COMMAND}" HALVANE_CPACK="${CMAKE_CPACK_COMMAND}"
  HALVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" HALVANE_VERSION="${PROJECT_VERSION}"
  HALVANE_DISTRIBUTION_FLAGS=$<AND:$<BOOL:${HALVANE_DISTRIBUTION_FLAGS}>,$<NOT:$<BOOL:${HALVANE_SANITIZE}>>>)
# cpack and lintian take a few seconds each.
set_tests_properties(${test_target} PROPERTIES TIMEOUT 600)
