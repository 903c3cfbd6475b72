// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/SonosMotion.h"
#include "panel/HalvaneQml.h"
#include "RecordingTransport.h"
#include "store/SonosStore.h"
#include "VirtualClock.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

// The store and its models as the views reach them: through the QML module, from JavaScript.
class StoreQmlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One test does everything, since each check reads the same QML object tree that is built once
    // from a store holding two groups.
    void viewsReadAndCallTheStore();
};

void StoreQmlTest::viewsReadAndCallTheStore()
{
    // RINCON_A has two members and RINCON_D has one, which gives the 2 + 1 = 3 members counted
    // below.
    const QList<SonosGroup> groups {
        SonosGroup(u"RINCON_A"_qs,
            { SonosSpeaker(u"RINCON_A"_qs, u"Alpha"_qs, u"192.0.2.1"_qs, 25),
                SonosSpeaker(u"RINCON_B"_qs, u"Beta"_qs, u"192.0.2.2"_qs, 30) },
            TransportState::playing, NowPlaying()),
        SonosGroup(u"RINCON_D"_qs, { SonosSpeaker(u"RINCON_D"_qs, u"Den"_qs, u"192.0.2.4"_qs, 10) },
            TransportState::paused, NowPlaying()),
    };
    VirtualClock clock;
    // The store is declared after the clock it uses and before the engine and the QML root. Locals
    // are destroyed in reverse order, so the QML objects that point at the store go first.
    SonosStore store(std::make_unique<RecordingTransport>(clock, groups), clock);
    // The checks on names and member count below don't wait, so the groups must be in the store by
    // the time the QML is created.
    store.refresh(true);

    QQmlEngine engine;
    HalvaneQml::prepare(engine);
    QQmlComponent component(&engine);
    // The delegates add themselves to the root as they complete, which turns the model's contents
    // into plain properties that C++ can read back. A role missing from the model would leave a
    // required property unset.
    component.setData(R"(
        import QtQuick
        import Halvane
        Item {
            id: root
            required property SonosStore store
            property var names: []
            property int memberCount: 0
            property alias motion: animation
            // The groups reach the views through the panel's presenter.
            PanelPresenter { id: presenter; store: root.store }
            NumberAnimation {
                id: animation
                easing: SonosMotion.easing(SonosMotion.Reorder)
                duration: SonosMotion.duration(SonosMotion.Reorder)
            }
            Repeater {
                model: presenter.groupModel
                delegate: Item {
                    required property string displayName
                    required property var members
                    Component.onCompleted: {
                        root.names = root.names.concat([displayName])
                        root.memberCount += members.count
                    }
                }
            }
            function drag() {
                store.updateDrag("RINCON_D", Qt.point(10, 10),
                                 { "RINCON_A": Qt.rect(0, 0, 320, 100), "RINCON_D": Qt.rect(0, 100, 320, 50) },
                                 Qt.rect(0, 0, 0, 0))
                return store.dropTargetGroupID
            }
        }
    )"_qba,
        QUrl(u"qrc:/test/StoreQml.qml"_qs));
    // `store` is a required property, so it has to be given at creation. The root has no parent,
    // which leaves the unique_ptr as its owner.
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({ { u"store"_qs, QVariant::fromValue(&store) } }));
    QVERIFY2(root, qPrintable(component.errorString()));

    // A group's name is its first member plus the number of the others: Alpha with Beta becomes
    // "Alpha + 1", Den alone stays "Den".
    QCOMPARE(root->property("names").toStringList(), QStringList({ u"Alpha + 1"_qs, u"Den"_qs }));
    QCOMPARE(root->property("memberCount").toInt(), 3);

    QVariant target;
    // The pointer at (10, 10) lies in RINCON_A's rectangle (y from 0 to 100) and outside
    // RINCON_D's own, which starts at y = 100.
    QVERIFY(QMetaObject::invokeMethod(root.get(), "drag", Q_RETURN_ARG(QVariant, target)));
    QCOMPARE(target.toString(), u"RINCON_A"_qs);
    QCOMPARE(store.lastMotion(), SonosMotion::Kind::DragNudge);

    const QObject *animation = root->property("motion").value<QObject *>();
    QVERIFY(animation);
    const QEasingCurve easing = animation->property("easing").value<QEasingCurve>();
    QCOMPARE(easing.type(), QEasingCurve::Custom);
    // The type alone would match with any custom curve, so one point on the curve is compared too.
    QCOMPARE(easing.valueForProgress(0.3), SonosMotion::easing(SonosMotion::Kind::Reorder).valueForProgress(0.3));
    QCOMPARE(animation->property("duration").toInt(), SonosMotion::duration(SonosMotion::Kind::Reorder));
}

QTEST_MAIN(StoreQmlTest)
#include "tst_StoreQml.moc"
