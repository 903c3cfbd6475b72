// SPDX-License-Identifier: GPL-3.0-or-later
// Single values of speaker answers: volume, mute, transport state, equaliser, integers.
#include "FuzzInput.h"
#include "SonosXMLParser.h"

// Runs one text through the single-value parsers; volume and integer results are checked, the
// others only have to return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    const int volume = SonosXMLParser::parseVolume(text);
    require(volume >= 0 && volume <= 100);
    (void)SonosXMLParser::parseMute(text);
    (void)SonosXMLParser::parseTransportState(text);
    (void)SonosXMLParser::parseEQBool(text);
    (void)SonosXMLParser::firstTagValue(QStringLiteral("u:CurrentVolume"), text);
    // QString::number writes the shortest form, so a longer one means digits the text never held.
    if (const auto number = SonosXMLParser::parseInteger(text)) require(QString::number(*number).size() <= text.size());
    return 0;
}
