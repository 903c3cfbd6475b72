target_link_libraries(${name} PRIVATE HalvaneAppLib SonosSim)
