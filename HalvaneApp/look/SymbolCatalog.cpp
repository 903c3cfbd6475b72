#include "look/SymbolCatalog.h"

#include "look/SymbolImageProvider.h"
#include "look/SymbolImages.h"

SymbolCatalog::SymbolCatalog(QObject *parent)
    : QObject(parent)
{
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
    url.setPath(QLatin1Char('/') + name + QLatin1Char('/') + color.name(QColor::HexArgb).mid(1) + QLatin1Char('/')
        + (weight.isEmpty() ? QStringLiteral("regular") : weight));
    return url;
}
