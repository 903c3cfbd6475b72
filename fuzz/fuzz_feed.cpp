// SPDX-License-Identifier: GPL-3.0-or-later
// The release feed: GitHub's "latest release" document and its asset digests.
#include "FuzzInput.h"
#include "GitHubReleaseParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray document = fuzzBytes(data, size);
    (void)GitHubReleaseParser::parse(document, GitHubReleaseParser::linuxAssetRule(QStringLiteral("x86_64")));
    (void)GitHubReleaseParser::parse(document, GitHubReleaseParser::macAssetRule());
    if (const auto digest = GitHubReleaseParser::parseSHA256Digest(fuzzText(data, size))) require(digest->size() == 64);
    return 0;
}
