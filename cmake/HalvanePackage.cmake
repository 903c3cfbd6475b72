# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (`make package`, or the `package` target of a build tree): exactly what
# `cmake --install` installs, under /usr; shared-library dependencies found by dpkg-shlibdeps,
# plus the Qt parts loaded at run time that it cannot see.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tess Moor")
set(CPACK_PACKAGE_CONTACT ${HALVANE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "controller for the Sonos speakers of one household")
# Lines of the long description stay under 80 columns with the leading space dpkg adds.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small desktop controller for the Sonos speakers of one household.
It lives as an icon in the system tray, and a click opens one live panel with
the household's groups, what each plays, play/pause and next per group, a
volume slider and mute per speaker, and regrouping by drag and drop. It finds a
speaker on the local network by itself and needs no configuration.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/tessmoor/halvane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-templates, qml6-module-qtqml-workerscript, qml6-module-qtquick-shapes, qt6-qpa-plugins, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, avahi-daemon")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# cpack dates every file of the package by SOURCE_DATE_EPOCH: the configure step's, unless
# cpack runs with one of its own.
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/" "/\\\\.git/")
include(CPack)
