// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListDiff.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

// An empty string has to become an empty list here, since splitting it would give a list holding
// one empty key.
QStringList split(const QString &keys)
{
    return keys.isEmpty() ? QStringList() : keys.split(u' ');
}

// Up to `size` keys drawn from a small alphabet, so that lists share keys and repeat some.
QStringList randomKeys(QRandomGenerator &random, int size)
{
    QStringList keys;
    // The upper bound of bounded() is exclusive, so size 10 gives 0 to 10 keys, and empty lists
    // are drawn too.
    const int count = random.bounded(size + 1);
    for (int i = 0; i < count; ++i)
        keys.append(QString(QChar(u'a' + random.bounded(8))));
    return keys;
}

} // namespace

// The table in diff_data() pins how many moves the steps use, while the random test checks that
// any mix of steps leads to the new list.
class ListDiffTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void diff_data();
    void diff();
    void randomListsEndEqual();
};

void ListDiffTest::diff_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // In these rows the count is the kept items less the longest group already in the new order:
    // reversing four keeps one in place and moves 3.
    QTest::addColumn<int>("moves");
    QTest::newRow("equal") << u"a b c"_qs << u"a b c"_qs << 0;
    QTest::newRow("from nothing") << u""_qs << u"a b"_qs << 0;
    QTest::newRow("to nothing") << u"a b"_qs << u""_qs << 0;
    QTest::newRow("first to last") << u"a b c d"_qs << u"b c d a"_qs << 1;
    QTest::newRow("last to first") << u"a b c d"_qs << u"d a b c"_qs << 1;
    QTest::newRow("reversed") << u"a b c d"_qs << u"d c b a"_qs << 3;
    QTest::newRow("swap") << u"a b c"_qs << u"c b a"_qs << 2;
    // Here b and d leave, x and y arrive, and a, c, e must become e, a, c, so moving e alone is
    // enough.
    QTest::newRow("remove, insert and move") << u"a b c d e"_qs << u"e x a c y"_qs << 1;
    QTest::newRow("replace all") << u"a b"_qs << u"c d"_qs << 0;
    QTest::newRow("duplicates") << u"a a b"_qs << u"b a a"_qs << 1;
}

void ListDiffTest::diff()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, moves);
    const QList<ListDiff::Step> steps = ListDiff::steps(split(from), split(to));
    QCOMPARE(ListDiff::applied(split(from), steps, split(to)), split(to));
    const auto count = [&](ListDiff::Step::Kind kind) {
        return std::count_if(steps.begin(), steps.end(), [kind](const ListDiff::Step &s) { return s.kind == kind; });
    };
    QCOMPARE(count(ListDiff::Step::Kind::move), moves);
    // Every item that leaves or arrives is one row of one remove or insert.
    qsizetype removedRows = 0;
    // Both ends of a step are inclusive, so first 1 and last 2 stand for two rows.
    for (const ListDiff::Step &s : steps)
        if (s.kind == ListDiff::Step::Kind::remove) removedRows += s.last - s.first + 1;
    const QStringList fromKeys = split(from);
    const QStringList toKeys = split(to);
    // This counts keys that are missing from the new list altogether. A row that only drops one
    // copy of a repeated key would count 0 here, so repeated keys must keep their number of
    // copies.
    qsizetype gone = 0;
    for (const QString &k : fromKeys)
        gone += toKeys.contains(k) ? 0 : 1;
    QCOMPARE(removedRows, gone);
}

// Seeded, so every run checks the same pairs: applied in order, the steps always yield the
// new list, and no index of a step is out of range.
void ListDiffTest::randomListsEndEqual()
{
    QRandomGenerator random(20261218);
    for (int round = 0; round < 5000; ++round) {
        const QStringList from = randomKeys(random, 10);
        const QStringList to = randomKeys(random, 10);
        const QList<ListDiff::Step> steps = ListDiff::steps(from, to);
        // Each step's indices refer to the list as the earlier steps left it, so the checks use
        // this working copy and not `from`.
        QStringList list = from;
        for (const ListDiff::Step &s : steps) {
            switch (s.kind) {
            case ListDiff::Step::Kind::remove:
                QVERIFY(s.first >= 0 && s.first <= s.last && s.last < list.size());
                list.remove(s.first, s.last - s.first + 1);
                break;
            case ListDiff::Step::Kind::move:
                // The target is the index the item has after the move: 0 to 3 turns a b c d into b
                // c d a.
                QVERIFY(s.first >= 0 && s.first < list.size() && s.last >= 0 && s.last < list.size());
                list.move(s.first, s.last);
                break;
            case ListDiff::Step::Kind::insert:
                // `first` may equal the list's size, which appends. `last` is bounded by the new
                // list because the keys are read from there.
                QVERIFY(s.first >= 0 && s.first <= s.last && s.first <= list.size() && s.last < to.size());
                // One index serves both lists, so every key lands directly at its final position;
                // going upwards, each insert makes room for the next.
                for (int i = s.first; i <= s.last; ++i)
                    list.insert(i, to[i]);
                break;
            }
        }
        QVERIFY2(list == to, qPrintable(from.join(u' ') + u" -> "_qs + to.join(u' ')));
        QCOMPARE(ListDiff::applied(from, steps, to), to);
    }
}

QTEST_GUILESS_MAIN(ListDiffTest)
#include "tst_ListDiff.moc"
