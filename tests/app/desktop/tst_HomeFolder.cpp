// SPDX-License-Identifier: GPL-3.0-or-later
// What the program writes into the home folder, where a symlink or a FIFO may wait at the
// name it uses: a link is replaced, never written through, and a FIFO never blocks a read.
#include "desktop/AutostartEntry.h"
#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Plants a link to a real file, a dangling link or a FIFO at the settings file and at the
// autostart entry, lets the program write there, and checks that a regular file stands in its
// place. The temporary directory becomes the config home in initTestCase(), which Qt Test runs
// before the rows, and pathOf() relies on that. The two targets and three kinds make six rows,
// which share the directory, so each row clears the earlier one's files first.
enum class Planted { link, danglingLink, fifo };
enum class Target { settings, autostart };

QString pathOf(Target target)
{
    return target == Target::settings
        ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Halvane/Halvane.conf"_qs
        : AutostartEntry::path();
}

} // namespace

Q_DECLARE_METATYPE(Planted)
Q_DECLARE_METATYPE(Target)

class HomeFolderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        // If pathOf() named another file than the store uses, the planted files would never be met
        // and the rows would prove nothing.
        QCOMPARE(UserSettings::store().fileName(), pathOf(Target::settings));
    }

    void plantedFiles_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<Planted>("planted");
        const std::pair<Target, const char *> targets[]
            = { { Target::settings, "settings" }, { Target::autostart, "autostart entry" } };
        for (const auto &[target, name] : targets) {
            QTest::addRow("%s: a link to another file", name) << target << Planted::link;
            QTest::addRow("%s: a dangling link", name) << target << Planted::danglingLink;
            QTest::addRow("%s: a FIFO", name) << target << Planted::fifo;
        }
    }

    void plantedFiles()
    {
        QFETCH(Target, target);
        QFETCH(Planted, planted);
        const QString path = pathOf(target);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // This removes a link itself, not the file it points to.
        QFile::remove(path);
        const QString victim = m_config.filePath(u"victim"_qs);
        QFile::remove(victim);
        if (planted == Planted::link) {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("precious\n") == 9);
        }
        if (planted == Planted::fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(victim, path));

        if (target == Target::settings) {
            // Opening a FIFO for reading normally waits for a writer, and there is none here.
            QCOMPARE(UserSettings::lastKnownSpeakerIPs(), QStringList()); // read, not blocked
            UserSettings::setLastKnownSpeakerIPs({ u"127.0.0.9"_qs });
            QCOMPARE(UserSettings::lastKnownSpeakerIPs(), QStringList { u"127.0.0.9"_qs });
        } else {
            QString error;
            QVERIFY2(AutostartEntry::setEnabled(true, u"/usr/bin/halvane"_qs, &error), qPrintable(error));
            QVERIFY(AutostartEntry::isEnabled());
        }
        const QFileInfo written(path);
        QVERIFY(!written.isSymLink());
        // isFile() follows links, so it needs the isSymLink() check before it to prove that a real
        // file took the name.
        QVERIFY(written.isFile());
        // In the dangling row, writing through the link would have created the victim.
        QCOMPARE(QFileInfo::exists(victim), planted == Planted::link);
        if (planted == Planted::link) {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("precious\n"));
        }
    }

private:
    QTemporaryDir m_config;
};

QTEST_GUILESS_MAIN(HomeFolderTest)
#include "tst_HomeFolder.moc"
