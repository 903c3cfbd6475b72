// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace SonosSim {

class Household;

// The household description in JSON (README.md): the serialised form of the client's
// SonosGroup list, plus the simulator's own fields.
namespace HouseholdFile {

bool load(Household &household, const QByteArray &json, QString *error);
QJsonObject generate(int speakerCount, const QString &subnet);

} // namespace HouseholdFile
} // namespace SonosSim
