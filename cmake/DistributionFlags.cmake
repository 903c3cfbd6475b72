# SPDX-License-Identifier: GPL-3.0-or-later
# The flags Debian builds its packages with (dpkg-buildflags, all hardening features: stack
# protector, _FORTIFY_SOURCE=2, RELRO, bindnow, PIE), added before our own. The package build
# (scripts/package.sh) and the ci tree use them, so the ci tree's package is checked by
# lintian as a distribution would build it.
option(HALVANE_DISTRIBUTION_FLAGS "Compile and link with dpkg-buildflags' hardening flags" OFF)
if(NOT HALVANE_DISTRIBUTION_FLAGS)
  return()
endif()
if(HALVANE_SANITIZE)
  # _FORTIFY_SOURCE's checked functions hide accesses from ASan.
  message(STATUS "HALVANE_DISTRIBUTION_FLAGS: not with HALVANE_SANITIZE")
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE dpkg_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(dpkg_${kind} UNIX_COMMAND "${dpkg_${kind}}")
endforeach()
# Optimisation and debug info stay the build type's (and HALVANE_LEAN_DEBUG_INFO's).
list(FILTER dpkg_CXXFLAGS EXCLUDE REGEX "^-(g[0-9]*|O[0-9s]?)$")
add_compile_options(${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS})
add_link_options(${dpkg_LDFLAGS})
# PIE: Debian's compiler makes position-independent executables by default; say so anyway.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
