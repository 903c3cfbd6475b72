/*
 * Prints one fixed line to standard error and returns 0, whatever its arguments.
 */
#include "HalvaneEntry.h"

#include <cstdio>

namespace HalvaneEntry {

int main(int, char **)
{
    std::fputs("Halvane: no run mode is available in this build yet.\n", stderr);
    return 0;
}

} // namespace HalvaneEntry
