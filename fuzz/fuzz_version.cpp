// SPDX-License-Identifier: GPL-3.0-or-later
// Version texts: a parse that succeeds describes a version that parses back to itself.
#include "FuzzInput.h"
#include "SemanticVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    if (const auto version = SemanticVersion::parse(text)) {
        const auto again = SemanticVersion::parse(version->description());
        require(again && *again == *version);
    }
    return 0;
}
