// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QQuickImageProvider>

// Serves image://symbol/<name>/<#aarrggbb>/<weight> for QML: our symbol drawings, tinted
// when they are drawn. The requested size is in device pixels (the views ask for their
// logical size times the screen's pixel ratio), so symbols stay crisp at any scale.
class SymbolImageProvider final : public QQuickImageProvider {
public:
    static constexpr auto providerName = "symbol";

    SymbolImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
