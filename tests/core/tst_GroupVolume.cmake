# Runs against the simulated household in-process.
target_link_libraries(${test_target} PRIVATE SonosSim)
