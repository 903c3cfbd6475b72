// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/SymbolCatalog.h"

#include "look/SymbolImageProvider.h"
#include "look/SymbolImages.h"

#include <QGuiApplication>
#include <QScreen>

// Gives QML the proportions of a symbol, the image URL that SymbolImageProvider parses, and a
// pixel ratio to size requests by. The ratio is read once at construction and again whenever a
// screen is added or removed.
SymbolCatalog::SymbolCatalog(QObject *parent)
    : QObject(parent)
{
    if (qGuiApp)
        for (auto signal : { &QGuiApplication::screenAdded, &QGuiApplication::screenRemoved })
            connect(qGuiApp, signal, this, &SymbolCatalog::updateDevicePixelRatio);
    updateDevicePixelRatio();
}

void SymbolCatalog::updateDevicePixelRatio()
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    // Bindings are notified only of a real change; the member starts at 1, so a ratio of 1 at
    // construction emits nothing.
    if (qFuzzyCompare(ratio, m_devicePixelRatio)) return;
    m_devicePixelRatio = ratio;
    Q_EMIT devicePixelRatioChanged();
}

qreal SymbolCatalog::aspectRatio(const QString &name) const
{
    return SymbolImages::aspectRatio(name);
}

qreal SymbolCatalog::heightScale(const QString &name) const
{
    return SymbolImages::heightScale(name);
}

QUrl SymbolCatalog::source(const QString &name, const QColor &color, const QString &weight) const
{
    if (name.isEmpty()) return {};
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(QString::fromLatin1(SymbolImageProvider::providerName));
    // The leading # is cut off the colour name, and the provider puts it back before parsing.
    url.setPath(QLatin1Char('/') + name + QLatin1Char('/') + color.name(QColor::HexArgb).mid(1) + QLatin1Char('/')
        + (weight.isEmpty() ? QStringLiteral("regular") : weight));
    return url;
}
