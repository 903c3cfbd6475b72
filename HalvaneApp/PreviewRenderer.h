#pragma once

#include <QString>

// Writes screenshots of the panel built from demo data.
namespace PreviewRenderer {

// Returns the process exit status.
int run(const QString &outputDirectory);

} // namespace PreviewRenderer
