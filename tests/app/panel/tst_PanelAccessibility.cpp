// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelFixture.h"

// Builds the default panel and compares the names and descriptions its controls expose to a screen
// reader with the exact English text, first item by item, then through the tree of the whole
// window.
class PanelAccessibilityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // English plural forms ("1 room", "2 rooms") come from the English translation.
    void initTestCase() { Translations::install(QLocale(QLocale::English)); }
    void cleanup();
    void accessibleNames();
};

// A menu a failed test left open would take the next test's keys.
void PanelAccessibilityTest::cleanup()
{
    while (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
}

void PanelAccessibilityTest::accessibleNames()
{
    Panel p;
    QCOMPARE(accessibleName(p.inRow(kitchen, u"muteButton"_qs)), u"Mute Kitchen"_qs);
    QQuickItem *slider = p.inRow(kitchen, u"volumeSlider"_qs);
    QCOMPARE(accessibleName(slider), u"Kitchen volume"_qs);
    QCOMPARE(accessibleDescription(slider), u"25 percent"_qs);
    // The search starts at the section's parent, so it also covers what lies beside the section.
    // The name counts the group: Kitchen and one more, Patio.
    QQuickItem *play = findItem(
        p.section(kitchen)->parentItem(), [](QQuickItem *i) { return i->objectName() == u"playPauseButton"_qs; });
    QCOMPARE(accessibleName(play), u"Pause Kitchen + 1"_qs);
    QCOMPARE(accessibleDescription(p.inRow(patio, u"dragHandle"_qs)),
        u"Drag onto another room to move it, or to the bottom of the menu to ungroup"_qs);
    // Only membership is checked, so other entries and their order are free to change.
    const QStringList tree = accessibleTree(p.window.get());
    QVERIFY(tree.contains(u"Other Rooms"_qs) && tree.contains(u"Bedroom volume"_qs));
}

QTEST_MAIN(PanelAccessibilityTest)
#include "tst_PanelAccessibility.moc"
