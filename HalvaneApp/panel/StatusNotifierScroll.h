// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The wheel over a StatusNotifierItem: the host calls Scroll(delta, orientation) on the item,
// which Qt 6's own item takes and drops, saying so only in its debug log ("qt.qpa.tray"). That
// line is all there is, so this listens to it: it turns the category's debug messages on,
// reads the Scroll lines and keeps the category's messages out of sight unless the user's
// logging rules asked for them. One per process (the log is); made on first use.
class StatusNotifierScroll : public QObject {
    Q_OBJECT

public:
    static StatusNotifierScroll *instance();

    // The vertical delta of a Scroll line of Qt's log ("120 \"vertical\""); none for any other.
    static std::optional<int> verticalDelta(const QString &message);

Q_SIGNALS:
    // The host's vertical delta, as it sent it.
    void scrolled(int delta);

private:
    StatusNotifierScroll();
};
