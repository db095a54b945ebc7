// The service tool's log folder under a temporary folder of the test's own: made owner-only,
// and a name taken by a link, a file or a folder not the user's is left as it is.
#include "logfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

int modeOf(const QString &path)
{
    struct stat info
    {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

class TestServiceLogFolder : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
};

void TestServiceLogFolder::choice_data()
{
    // What stands at "<temp>/kelvotolva" and at "<temp>/kelvotolva-<uid>" before the start:
    // "none", "open" (a folder of the user's with mode 0777), "link" (a link to the folder
    // "target", mode 0755), "dangling" (a link to "target", which does not exist) or "file".
    QTest::addColumn<QString>("shared");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("fresh") << "none"
                           << "none"
                           << "kelvotolva";
    QTest::newRow("own folder open to all") << "open"
                                            << "none"
                                            << "kelvotolva";
    QTest::newRow("link to a folder") << "link"
                                      << "none"
                                      << "kelvotolva-uid";
    QTest::newRow("dangling link") << "dangling"
                                   << "none"
                                   << "kelvotolva-uid";
    QTest::newRow("a file") << "file"
                            << "none"
                            << "kelvotolva-uid";
    QTest::newRow("both linked") << "link"
                                 << "link"
                                 << "";
    QTest::newRow("link, then a file") << "dangling"
                                       << "file"
                                       << "";
}

void TestServiceLogFolder::choice()
{
    QFETCH(QString, shared);
    QFETCH(QString, own);
    QFETCH(QString, chosen);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString target = tmp.filePath(QStringLiteral("target"));
    const QString uid = QString::number(::getuid());
    const auto place = [&](const QString &what, const QString &path) {
        if (what == QLatin1String("open")) {
            QVERIFY(QDir().mkdir(path));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
        } else if (what == QLatin1String("link")) {
            QVERIFY(QDir().exists(target) || QDir().mkdir(target));
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0755), 0);
            QVERIFY(QFile::link(target, path));
        } else if (what == QLatin1String("dangling")) {
            QVERIFY(QFile::link(target, path));
        } else if (what == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    };
    place(shared, tmp.filePath(QStringLiteral("kelvotolva")));
    place(own, tmp.filePath(QStringLiteral("kelvotolva-") + uid));
    const int targetMode = modeOf(target);

    const QString folder = chooseLogFolder(tmp.path());
    QString expected = chosen;
    expected.replace(QStringLiteral("uid"), uid);
    QCOMPARE(folder, chosen.isEmpty() ? QString() : tmp.filePath(expected));
    if (!folder.isEmpty())
        QCOMPARE(modeOf(folder), 0700);
    // A link's target is never made, changed or filled.
    QCOMPARE(modeOf(target), targetMode);
    if (targetMode >= 0)
        QVERIFY(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

QTEST_MAIN(TestServiceLogFolder)
#include "tst_servicelogfolder.moc"
