halvane_test_full_stacks(${test_target})
