// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/HalvaneQml.h"

#include "look/SymbolImageProvider.h"

#include <QQmlComponent>
#include <QQmlEngine>

// Generated with the module's type registrations. Referring to it keeps those registrations
// (and the module's resources) linked into every program that prepares an engine.
extern void qml_register_types_Halvane();

namespace HalvaneQml {

void prepare(QQmlEngine &engine)
{
    volatile auto registration = &qml_register_types_Halvane;
    Q_UNUSED(registration);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QString provider = QString::fromLatin1(SymbolImageProvider::providerName);
    if (!engine.imageProvider(provider)) engine.addImageProvider(provider, new SymbolImageProvider);
}

QUrl view(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Halvane/") + name + QStringLiteral(".qml"));
}

} // namespace HalvaneQml
