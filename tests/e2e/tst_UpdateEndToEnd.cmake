# SPDX-License-Identifier: GPL-3.0-or-later
# A release key of the tests' own, made once per build tree (never in the repo), and a
# program that trusts it: the same library as halvane, linked with a key list that adds
# the test key. The test signs its releases with the private half.
set(test_key_dir ${CMAKE_BINARY_DIR}/test-release-key)
set(test_private_key ${test_key_dir}/release-test.pem)
set(test_public_key ${test_key_dir}/release-test.pub.pem)
if(NOT EXISTS ${test_public_key})
  file(MAKE_DIRECTORY ${test_key_dir})
  execute_process(COMMAND openssl genpkey -algorithm ed25519 -out ${test_private_key} RESULT_VARIABLE made)
  execute_process(COMMAND openssl pkey -in ${test_private_key} -pubout -out ${test_public_key} RESULT_VARIABLE derived)
  if(NOT made EQUAL 0 OR NOT derived EQUAL 0)
    message(FATAL_ERROR "Cannot make the test release key with openssl")
  endif()
endif()
halvane_trusted_keys(HalvaneTestTrustedKeys OBJECT ${CMAKE_SOURCE_DIR}/HalvaneApp/updater/release-key.pub.pem
                     ${test_public_key})
add_executable(halvane-test-trusting ${CMAKE_SOURCE_DIR}/HalvaneApp/main.cpp)
target_link_libraries(halvane-test-trusting PRIVATE HalvaneTestTrustedKeys HalvaneAppLib)
set_target_properties(halvane-test-trusting PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/e2e)
add_dependencies(${test_target} halvane-test-trusting)
target_compile_definitions(${test_target} PRIVATE
  HALVANE_TEST_SIGNING_KEY="${test_private_key}"
  HALVANE_TEST_TRUSTING_PROGRAM="$<TARGET_FILE:halvane-test-trusting>"
  HALVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
set_tests_properties(${test_target} PROPERTIES TIMEOUT 900)
# As for the tray test: halvane inherits the sanitizer settings.
halvane_test_full_stacks(${test_target})
