# SPDX-License-Identifier: GPL-3.0-or-later
# The release is made from halvane-test-trusting and the tests' own key (tst_UpdateEndToEnd.cmake
# makes both). The bare Debian root (about 400 MB) is cached beside the build trees, so that the
# two trees of `make test` share it; one per set of packages.
target_compile_definitions(${test_target} PRIVATE
  HALVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" HALVANE_VERSION="${PROJECT_VERSION}"
  HALVANE_TEST_SIGNING_KEY="${CMAKE_BINARY_DIR}/test-release-key/release-test.pem"
  HALVANE_TEST_TRUSTING_PROGRAM="$<TARGET_FILE:halvane-test-trusting>"
  HALVANE_ROOT_CACHE="${CMAKE_SOURCE_DIR}/build-portable-root")
add_dependencies(${test_target} halvane-test-trusting)
# Building the root downloads some 40 packages the first time.
set_tests_properties(${test_target} PROPERTIES TIMEOUT 900)
