// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HalvaneEntry.h"

// Hands the process arguments to HalvaneEntry::main and returns its result as exit code.
int main(int argc, char **argv)
{
    return HalvaneEntry::main(argc, argv);
}
