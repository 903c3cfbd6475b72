/*
 * Hands the command line to HalvaneEntry::main() and returns its result as the exit code.
 */
#include "app/HalvaneEntry.h"

int main(int argc, char **argv)
{
    return HalvaneEntry::main(argc, argv);
}
