// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimLog.h"

#include <QFile>
#include <QJsonDocument>

namespace SimLog {

// Reads the JSON log from its file and draws simple facts from it. lines() parses the whole file,
// and the other two functions filter what it returns. A line that does not parse becomes an empty
// object, which both filters pass over.
QList<QJsonObject> lines(const QString &path)
{
    QList<QJsonObject> result;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly)) return result;
    while (!log.atEnd())
        result.append(QJsonDocument::fromJson(log.readLine()).object());
    return result;
}

QStringList askedActions(const QString &path)
{
    QStringList actions;
    // Repeated requests are kept, so a test can count them as well as check their order.
    for (const QJsonObject &line : lines(path))
        if (line.contains(u"action"))
            actions << line.value(u"action").toString() + u'@' + line.value(u"address").toString();
    return actions;
}

int msearchCount(const QString &path)
{
    int count = 0;
    for (const QJsonObject &line : lines(path))
        if (line.value(u"type").toString() == u"msearch") ++count;
    return count;
}

} // namespace SimLog
