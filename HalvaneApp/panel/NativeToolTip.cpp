#include "panel/NativeToolTip.h"

#include <QApplication>
#include <QCursor>
#include <QQuickItem>
#include <QTextDocument>
#include <QToolTip>

namespace {

// QToolTip needs widgets; a QGuiApplication (the preview renderer) shows none.
bool canShow()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QString NativeToolTip::asShown(const QString &text)
{
    // QToolTip guesses rich text from the first tag; names from the network are plain.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

NativeToolTip::NativeToolTip(QObject *parent)
    : QObject(parent)
{
}

void NativeToolTip::show(QQuickItem *owner, const QString &text)
{
    if (!owner || text.isEmpty() || !canShow()) return;
    m_owner = owner;
    QToolTip::showText(QCursor::pos(), asShown(text));
}

void NativeToolTip::update(QQuickItem *owner, const QString &text)
{
    if (owner && owner == m_owner && QToolTip::isVisible()) show(owner, text);
}

void NativeToolTip::hide(QQuickItem *owner)
{
    if (!owner || owner != m_owner) return;
    m_owner = nullptr;
    if (canShow()) QToolTip::hideText();
}
