// The walk's view of the link table stays true to the file: after records are taken, a
// change made behind the module's back (a rewrite in place, a truncation, a replacement)
// is seen by the next scan, and the module's own appends and takes keep the order.
#include <QtTest>

#include "support/files.h"
#include "support/workdir.h"

#include "links/def_link.h"
#include "util/paths.h"

#include <memory>

using namespace Def_Link;

namespace {
QString Url(int i)
{
    return QStringLiteral("http://h/p%1.html").arg(i);
}

QString List(int from, int to)
{
    QString list;
    for (int i = from; i <= to; ++i)
        list += Url(i) + QStringLiteral("\r\n");
    return list;
}
} // namespace

class TstLinkWalk : public QObject
{
    Q_OBJECT
    PerTest<WorkDir> m_dir;

private slots:
    void init() { QVERIFY(m_dir.enter()); }
    void cleanup() { m_dir.leave(); }

    void takesFollowRecordOrderAcrossAppends()
    {
        AddLinks(List(1, 3), 0);
        QCOMPARE(TakeNextLink(), Url(1));
        AddLinks(List(2, 5), 1);   // 2 and 3 are listed already
        QCOMPARE(LinkCount(), 5);
        QCOMPARE(NextLinkIndex(), 2);
        QCOMPARE(TakeNextLink(), Url(2));
        QCOMPARE(TakeNextLink(), Url(3));
        QCOMPARE(NextLinkIndex(), 4);
        QCOMPARE(NextLinkLevel(), 1);
        QCOMPARE(PeekNextLink(), Url(4));
        QCOMPARE(TakeNextLink(), Url(4));
        QCOMPARE(TakeNextLink(), Url(5));
        QCOMPARE(TakeNextLink(), QString());
        QCOMPARE(NextLinkIndex(), 0);
        AddLinks(List(6, 6), 2);
        QCOMPARE(NextLinkIndex(), 6);
        QCOMPARE(PeekNextLink(), Url(6));
    }

    void outsideChangeIsSeen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("url");
        QTest::newRow("a taken record set back to unvisited in place, same size")
            << QStringLiteral("reset") << 1 << Url(1);
        QTest::newRow("the table cut to one fresh record")
            << QStringLiteral("truncate") << 1 << Url(9);
        QTest::newRow("the table replaced by another file of the same size")
            << QStringLiteral("replace") << 2 << Url(2);
    }

    void outsideChangeIsSeen()
    {
        QFETCH(QString, change);
        QFETCH(int, index);
        QFETCH(QString, url);
        AddLinks(List(1, 4), 0);
        QCOMPARE(TakeNextLink(), Url(1));
        QCOMPARE(TakeNextLink(), Url(2));
        QCOMPARE(TakeNextLink(), Url(3));
        QCOMPARE(NextLinkIndex(), 4);

        const QString path = Paths::LinkTable();
        QByteArray bytes = ReadAll(path);
        QCOMPARE(bytes.size(), 4 * RecordLength);
        if (change == QLatin1String("reset")) {
            bytes[0] = '0';
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.write(bytes.left(1)) == 1);
        } else if (change == QLatin1String("truncate")) {
            WriteAll(path, MakeRecord(Url(9), 0));
        } else {
            bytes[RecordLength] = '0';
            const QString other = path + QStringLiteral(".new");
            WriteAll(other, bytes);
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(other, path));
        }
        QCOMPARE(NextLinkIndex(), index);
        QCOMPARE(PeekNextLink(), url);
        QCOMPARE(TakeNextLink(), url);
    }

    // The duplicate test answers from the table as it is on disk, whatever happened to it
    // between two calls.
    void duplicatesFollowOutsideRewrites()
    {
        AddLinks(List(1, 3), 1);
        AddLinks(List(2, 4), 1);
        QCOMPARE(LinkCount(), 4);

        // Record 2 now names page 9 instead of page 2, same size, rewritten in place.
        const QString path = Paths::LinkTable();
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(RecordLength));
            const QByteArray record = MakeRecord(Url(9), 1);
            QCOMPARE(f.write(record), record.size());
        }
        AddLinks(Url(9) + QStringLiteral("\r\n"), 2);
        QCOMPARE(LinkCount(), 4);
        AddLinks(Url(2) + QStringLiteral("\r\n"), 2);
        QCOMPARE(LinkCount(), 5);
        QCOMPARE(TakeNextLink(), Url(1));
        QCOMPARE(TakeNextLink(), Url(9));
        QCOMPARE(TakeNextLink(), Url(3));
        QCOMPARE(TakeNextLink(), Url(4));
        QCOMPARE(NextLinkLevel(), 2);
        QCOMPARE(TakeNextLink(), Url(2));

        // An emptied table lists nothing any more.
        WriteAll(path, QByteArray());
        AddLinks(List(1, 2), 0);
        QCOMPARE(LinkCount(), 2);
        QCOMPARE(PeekNextLink(), Url(1));
    }
};

QTEST_GUILESS_MAIN(TstLinkWalk)
#include "tst_link_walk.moc"
