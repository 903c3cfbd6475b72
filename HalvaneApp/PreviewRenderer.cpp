#include "PreviewRenderer.h"

#include <cstdio>

namespace PreviewRenderer {

// Placeholder until the panel exists.
int run(const QString &)
{
    std::fputs("The preview renderer is not available in this build yet.\n", stderr);
    return 1;
}

} // namespace PreviewRenderer
