# SPDX-License-Identifier: GPL-3.0-or-later
# The tests' virtual clock drives the polling loop through simulated minutes.
target_link_libraries(${name} PRIVATE HalvaneAppLib SonosSim HalvaneTestSupport)
