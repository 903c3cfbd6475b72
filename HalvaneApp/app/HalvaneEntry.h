// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The process entry: reads the command line once and runs exactly one mode.
namespace HalvaneEntry {

int main(int argc, char **argv);

} // namespace HalvaneEntry
