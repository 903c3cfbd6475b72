#include "panel/NativeToolTip.h"

#include <QApplication>
#include <QCursor>
#include <QQuickItem>
#include <QToolTip>

namespace {

// QToolTip needs widgets; a QGuiApplication (the preview renderer) shows none.
bool canShow()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

NativeToolTip::NativeToolTip(QObject *parent)
    : QObject(parent)
{
}

void NativeToolTip::show(QQuickItem *owner, const QString &text)
{
    if (!owner || text.isEmpty() || !canShow()) return;
    m_owner = owner;
    QToolTip::showText(QCursor::pos(), text);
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
