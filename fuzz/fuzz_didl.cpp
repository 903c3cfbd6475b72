// SPDX-License-Identifier: GPL-3.0-or-later
// Now-playing metadata: a GetPositionInfo answer and a DIDL-Lite document.
#include "FuzzInput.h"
#include "SonosXMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    const SonosXMLParser::TrackFields fields = SonosXMLParser::parseDIDLLite(text);
    // Decoding an XML entity shortens the text ("&amp;" is 5 characters for 1), so no field may
    // come out longer than the whole input.
    require(fields.title.size() <= text.size() && fields.artist.size() <= text.size());
    const NowPlaying playing = SonosXMLParser::parseNowPlaying(text);
    (void)playing.summaryLine();
    return 0;
}
