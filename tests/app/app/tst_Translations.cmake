# SPDX-License-Identifier: GPL-3.0-or-later
# The .ts files are brought up to date with the sources (on copies) by the same lupdate.
target_compile_definitions(${test_target} PRIVATE
  HALVANE_TRANSLATIONS_DIR="${CMAKE_SOURCE_DIR}/HalvaneApp/translations"
  HALVANE_TRANSLATED_SOURCES="${CMAKE_BINARY_DIR}/translated-sources.lst"
  HALVANE_LUPDATE="$<TARGET_FILE:Qt6::lupdate>")
