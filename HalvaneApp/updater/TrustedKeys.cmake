# SPDX-License-Identifier: GPL-3.0-or-later
# halvane_trusted_keys(TARGET KIND KEYFILE...) makes a library of KIND (STATIC or OBJECT) that
# defines TrustedKeys::builtIn() with the given PEM public keys compiled in. A program
# linked with an OBJECT one of its own (a test build that trusts a test key) uses those keys
# instead of the ones HalvaneAppLib carries: the linker never pulls the library's copy.
function(halvane_trusted_keys target kind)
  set(literals "")
  foreach(keyfile IN LISTS ARGN)
    if(NOT EXISTS "${keyfile}")
      message(FATAL_ERROR "Trusted key ${keyfile} does not exist")
    endif()
    file(READ "${keyfile}" pem)
    if(pem MATCHES "PRIVATE" OR NOT pem MATCHES "-----BEGIN PUBLIC KEY-----")
      message(FATAL_ERROR "${keyfile} is not a PEM public key")
    endif()
    string(APPEND literals "        QByteArrayLiteral(R\"pem(${pem})pem\"),\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${keyfile}")
  endforeach()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT
"// Generated from the trusted key files; do not edit.
#include \"updater/TrustedKeys.h\"

QList<QByteArray> TrustedKeys::builtIn()
{
    return {
@literals@    };
}
" @ONLY)
  add_library(${target} ${kind} "${source}")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/HalvaneApp")
  target_link_libraries(${target} PRIVATE Qt6::Core)
endfunction()
