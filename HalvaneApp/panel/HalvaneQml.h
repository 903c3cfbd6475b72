// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

class QQmlEngine;

// The QML module "Halvane" lives in this static library; an engine that shows its views
// must be prepared once: the module's import path, its types and the symbol images.
namespace HalvaneQml {

void prepare(QQmlEngine &engine);
// qrc address of one view of the module, e.g. view(u"PopoverView").
QUrl view(const QString &name);

} // namespace HalvaneQml
