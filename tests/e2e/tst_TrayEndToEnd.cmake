target_link_libraries(${test_target} PRIVATE Qt6::DBus)
halvane_test_full_stacks(${test_target})
