/*
 * Exercises the process-wide LoggerManager through Qt's logging calls and then reads back the
 * files it wrote in a temporary folder. A settable clock replaces the real time, which makes file
 * names, entry times, day changes and file ages predictable. Settings are static, so init() puts
 * them back before each test; a test changes what it needs and then calls start(), which opens the
 * log and lets the first clean-up finish. The pattern helpers rebuild expected entries as regular
 * expressions, and most tests release the log before reading, so that the closing entry is in the
 * file.
 */
#include <QtTest>

#include "tests/testsupport.h"
#include "utils/loggermanager.h"

#include <sys/stat.h>

// A category's name becomes the suffix of its own file: entries of "ofd" go to
// 2020-12-14_tolvadaemon.log.ofd, beside the main file.
Q_LOGGING_CATEGORY(lcOfd, "ofd")
Q_LOGGING_CATEGORY(lcLevels, "levels")
Q_LOGGING_CATEGORY(lcAccess, "access")

namespace {

// The clock is read on whichever thread logs while the test thread may set it, so both sides take
// this mutex.
QMutex clockMutex;
QDateTime clockNow;

void setNow(const QDateTime &now)
{
    QMutexLocker locker(&clockMutex);
    clockNow = now;
}

QDateTime testClock()
{
    QMutexLocker locker(&clockMutex);
    return clockNow;
}

const QDate TODAY(2020, 12, 14);
// The prefix of entries written at the time init() sets. Tests that move the clock have to spell
// out their own prefix.
const QString TIME = QStringLiteral("[10:20:30.456] ");

QString esc(const QString &text)
{
    return QRegularExpression::escape(text);
}

// Gives the id of the calling thread. As longEntry's default argument it is evaluated at the call,
// so it fits entries logged by the test's own thread; for workers it must be called on the worker.
QString threadIdHex()
{
    return QString::number(
        static_cast<qint64>(reinterpret_cast<quintptr>(QThread::currentThreadId())), 16);
}

// The long header: label (16), file name (32), line (5), "THREAD_ID:" (14), thread id (16),
// then the function and the message on continuation lines. A line of -1 or an empty thread
// id accept any value of the right width.
QString longEntry(const QString &label, const QString &file, int line, const QString &function,
                  const QString &message, const QString &thread = threadIdHex())
{
    // An info entry has no label, and then the label column is left out altogether instead of
    // being filled with blanks.
    QString re = esc(TIME);
    if (!label.isEmpty())
        re += esc(label.leftJustified(16));
    re += esc(file.leftJustified(32));
    re += line < 0 ? QStringLiteral("\\d[0-9 ]{4}") : esc(QString::number(line).leftJustified(5));
    re += esc(QStringLiteral("THREAD_ID:").leftJustified(14));
    re +=
        thread.isEmpty() ? QStringLiteral("[0-9a-f][0-9a-f ]{15}") : esc(thread.leftJustified(16));
    // Continuation lines are indented by 15 blanks, the width of the time prefix "[10:20:30.456]
    // ". Line breaks inside the message itself are matched as they are, with no indent.
    re += QStringLiteral("\\n {15}") + esc(function) + QStringLiteral("\\n {15}") + esc(message)
          + "\\n";
    return re;
}

// The form of an entry whose context has no file or function: time, a label padded to 10, and the
// message on one line.
QString shortEntry(const QString &label, const QString &message)
{
    return esc(TIME + (label.isEmpty() ? QString() : label.leftJustified(10)) + message + "\n");
}

QString startEntry()
{
    // A separator of two empty lines and 80 dashes precedes the first entry. The line number is
    // left open with -1, so edits to loggermanager.cpp do not break the tests.
    return esc("\n\n" + QString(80, '-') + "\n")
           + longEntry("CRITICAL IN:", "loggermanager.cpp", -1, "initLog", "Start logging");
}

QString stopEntry()
{
    return longEntry("CRITICAL IN:", "loggermanager.cpp", -1, "releaseLog", "Stop logging");
}

// A file that is missing reads as empty text. Checks that something was not written therefore also
// hold when the file was not created at all.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool wholeMatch(const QString &pattern, const QString &text)
{
    // \A and \z tie the pattern to the whole text, so an extra entry or a stray trailing newline
    // fails the match. The group keeps the anchors outside any alternation in the pattern. An
    // invalid pattern counts as no match.
    const QRegularExpression re(QStringLiteral("\\A(?:") + pattern + QStringLiteral(")\\z"));
    return re.isValid() && re.match(text).hasMatch();
}

int modeOf(const QString &path)
{
    // lstat looks at the path itself and not at a link's target. The mask keeps the permission
    // bits and drops the file type; -1 stands for a path that cannot be examined.
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Creates the file if needed and leaves existing content alone, since it opens for appending. The
// modification time is set only when a valid one is passed.
bool touch(const QString &path, const QDateTime &modified = QDateTime())
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (modified.isValid())
        return file.setFileTime(modified, QFileDevice::FileModificationTime);
    return true;
}

QString dated(const QDate &date, const QString &rest)
{
    return date.toString("yyyy-MM-dd") + rest;
}

} // namespace

class TestLoggerManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entries_data();
    void entries();
    void categoryFiles();
    void levelsAndFlags_data();
    void levelsAndFlags();
    void threadsDoNotInterleave();
    void dayRollOver();
    void sizeCap();
    void sizeCapAtTheLargestNumber_data();
    void sizeCapAtTheLargestNumber();
    void noMoreLogs();
    void undatedFiles();
    void cleanupByAge_data();
    void cleanupByAge();
    void treeCleanup();
    void categoryHandlers();
    void quietScope();
    void zeroKeepDaysDiscardsAll();

private:
    QString start(quint32 keepDays = 7, bool datedFiles = true, QtMsgType lowest = QtDebugMsg);
    QString mainFile(const QDate &date = TODAY) const;

    QScopedPointer<QTemporaryDir> tmp_;
    QString folder_;
    // True between initLog and releaseLog, so that cleanup() closes the log after a test that
    // failed half-way. A test that releases the log itself must set it back to false.
    bool running_ = false;
};

void TestLoggerManager::initTestCase()
{
    testsupport::useCLocale();
    // The application name is part of the log file names, as in 2020-12-14_tolvadaemon.log, so it
    // has to be set before the first log is opened.
    QCoreApplication::setApplicationName("tolvadaemon");
}

void TestLoggerManager::init()
{
    tmp_.reset(new QTemporaryDir);
    QVERIFY(tmp_->isValid());
    // Only the path is chosen here. Tests that need files in place before the log opens create the
    // folder themselves; in the others that is left to the logger.
    folder_ = tmp_->path() + "/logs";
    // The clock is set before initLog can run, because the first file name and the first clean-up
    // both depend on the date.
    setNow(QDateTime(TODAY, QTime(10, 20, 30, 456)));
    LoggerManager::setClock(testClock);
    LoggerManager::setDebugOuts(LoggerManager::DebugOutFile);
    LoggerManager::setKeepLogHandlers(true);
    LoggerManager::setExtraLogFilters({});
    LoggerManager::setCleanSubfolders(false);
    LoggerManager::setLogHandlers({});
}

void TestLoggerManager::cleanup()
{
    // A clean-up task may still be running in the global pool; it must end before the log is
    // released and the next init() replaces the temporary folder.
    QThreadPool::globalInstance()->waitForDone();
    if (running_)
        LoggerManager::releaseLog();
    running_ = false;
    LoggerManager::setClock(LoggerManager::Clock());
}

// Settings such as filters and output flags have to be made before this call, because opening the
// log already starts a clean-up. Waiting for the pool lets a test check deleted files straight
// afterwards without a race.
QString TestLoggerManager::start(quint32 keepDays, bool datedFiles, QtMsgType lowest)
{
    LoggerManager::initLog(folder_, keepDays, datedFiles, lowest);
    running_ = true;
    QThreadPool::globalInstance()->waitForDone(); // the first clean-up run
    return folder_;
}

QString TestLoggerManager::mainFile(const QDate &date) const
{
    return folder_ + "/" + dated(date, "_tolvadaemon.log");
}

void TestLoggerManager::entries_data()
{
    QTest::addColumn<bool>("keepOpen");
    QTest::newRow("files kept open") << true;
    QTest::newRow("file per message") << false;
}

void TestLoggerManager::entries()
{
    QFETCH(bool, keepOpen);
    LoggerManager::setKeepLogHandlers(keepOpen);
    start();
    QCOMPARE(LoggerManager::logPath(), folder_);
    QVERIFY(LoggerManager::isArchive());

    // Taken inside the test function, because the entries carry the signature of the function that
    // logs.
    const QString function = QString::fromLatin1(Q_FUNC_INFO);
    const int infoLine = __LINE__ + 1; // the logging call stands on the next line
    qInfo("info entry");
    const int warningLine = __LINE__ + 1; // the logging call stands on the next line
    qWarning("warning entry");
    qDebug("debug of the default category is switched off");
    // An empty context has no file or function, which selects the short form. Calling the handler
    // directly also bypasses the category filter, so this debug message is written while the
    // qDebug above is not.
    LoggerManager::messageHandler(QtCriticalMsg, QMessageLogContext(), "short critical");
    LoggerManager::messageHandler(QtDebugMsg, QMessageLogContext(), "short debug");
    LoggerManager::messageHandler(QtInfoMsg, QMessageLogContext(), "short info");
    const int criticalLine = __LINE__ + 1; // the logging call stands on the next line
    qCritical("critical\nsecond line");
    LoggerManager::releaseLog();
    running_ = false;

    const QString text = readFile(mainFile());
    // The same text is expected whether files stay open or are reopened for each message. Debug
    // entries carry the label INFO and info entries carry none.
    const QString pattern =
        startEntry()
        + longEntry(QString(), "tst_loggermanager.cpp", infoLine, function, "info entry")
        + longEntry("WARNING IN:", "tst_loggermanager.cpp", warningLine, function, "warning entry")
        + shortEntry("CRITICAL:", "short critical") + shortEntry("INFO:", "short debug")
        + shortEntry(QString(), "short info")
        + longEntry("CRITICAL IN:", "tst_loggermanager.cpp", criticalLine, function,
                    "critical\nsecond line")
        + stopEntry();
    QVERIFY2(wholeMatch(pattern, text), qPrintable(text));
    // The folder and files are open to their owner alone.
    QCOMPARE(modeOf(folder_), 0700);
    QCOMPARE(modeOf(mainFile()), 0600);
}

void TestLoggerManager::categoryFiles()
{
    start();
    const QString function = QString::fromLatin1(Q_FUNC_INFO);
    const int debugLine = __LINE__ + 1; // the logging call stands on the next line
    qCDebug(lcOfd) << "ofd debug";
    const int infoLine = __LINE__ + 1; // the logging call stands on the next line
    qCInfo(lcOfd) << "ofd info";
    qWarning("main entry");
    LoggerManager::releaseLog();
    running_ = false;

    const QString ofd = readFile(folder_ + "/2020-12-14_tolvadaemon.log.ofd");
    // The whole file is matched, so a category file holds its own entries and no start line, stop
    // line or separator.
    const QString pattern =
        longEntry("INFO IN:", "tst_loggermanager.cpp", debugLine, function, "ofd debug")
        + longEntry(QString(), "tst_loggermanager.cpp", infoLine, function, "ofd info");
    QVERIFY2(wholeMatch(pattern, ofd), qPrintable(ofd));
    QCOMPARE(modeOf(folder_ + "/2020-12-14_tolvadaemon.log.ofd"), 0600);

    const QString main = readFile(mainFile());
    QVERIFY(main.contains("main entry"));
    QVERIFY(!main.contains("ofd"));
}

void TestLoggerManager::levelsAndFlags_data()
{
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("outs");
    QTest::addColumn<bool>("debugWritten");
    QTest::addColumn<bool>("infoWritten");
    QTest::addColumn<bool>("warningWritten");

    QTest::newRow("everything") << int(QtDebugMsg) << 1 << true << true << true;
    // Info passes every lowest level in these rows. In Qt's enum debug is 0, warning 1, critical 2
    // and info 4, so info ranks above critical by number although it is less severe; "from
    // critical" drops the warning and keeps the info.
    QTest::newRow("from warning") << int(QtWarningMsg) << 1 << false << true << true;
    QTest::newRow("from critical") << int(QtCriticalMsg) << 1 << false << true << false;
    // Bit 0 of the flags stands for the file: 3 contains it and writes, 2 and 0 do not.
    QTest::newRow("flags 3") << int(QtDebugMsg) << 3 << true << true << true;
    QTest::newRow("flags 2") << int(QtDebugMsg) << 2 << false << false << false;
    QTest::newRow("flags 0") << int(QtDebugMsg) << 0 << false << false << false;
}

void TestLoggerManager::levelsAndFlags()
{
    QFETCH(int, lowest);
    QFETCH(int, outs);
    QFETCH(bool, debugWritten);
    QFETCH(bool, infoWritten);
    QFETCH(bool, warningWritten);

    LoggerManager::setDebugOuts(LoggerManager::DebugOuts(outs));
    start(7, true, QtMsgType(lowest));
    qCDebug(lcLevels) << "debug line";
    qCInfo(lcLevels) << "info line";
    qCWarning(lcLevels) << "warning line";
    LoggerManager::releaseLog();
    running_ = false;

    const QString text = readFile(folder_ + "/2020-12-14_tolvadaemon.log.levels");
    QCOMPARE(text.contains("debug line"), debugWritten);
    QCOMPARE(text.contains("info line"), infoWritten);
    QCOMPARE(text.contains("warning line"), warningWritten);
    // The start and stop lines are written whatever the flags say.
    QVERIFY(wholeMatch(startEntry() + stopEntry(), readFile(mainFile())));
}

void TestLoggerManager::threadsDoNotInterleave()
{
    start();
    const int threads = 4;
    const int perThread = 200;
    QList<QThread *> workers;
    QStringList ids;
    QMutex idsMutex;
    for (int t = 0; t < threads; ++t) {
        workers << QThread::create([t, &ids, &idsMutex] {
            {
                // The inner scope frees this mutex before logging starts, so that the threads are
                // held up only by the logger itself.
                QMutexLocker locker(&idsMutex);
                ids << threadIdHex();
            }
            for (int i = 0; i < perThread; ++i)
                qWarning("thread %d message %d", t, i);
        });
    }
    for (QThread *thread : workers)
        thread->start();
    for (QThread *thread : workers) {
        QVERIFY(thread->wait(30000));
        delete thread;
    }
    LoggerManager::releaseLog();
    running_ = false;

    const QString text = readFile(mainFile());
    for (int t = 0; t < threads; ++t) {
        // With an empty function and message the pattern ends in two bare continuation lines.
        // These are replaced by any function name, since a lambda's name is not the test's, and by
        // this thread's message with its number captured.
        const QRegularExpression entry(
            longEntry("WARNING IN:", "tst_loggermanager.cpp", -1, "", "", QString())
                .replace(
                    QStringLiteral("\\n {15}\\n {15}\\n"),
                    QStringLiteral("\\n {15}[^\\n]+\\n {15}thread %1 message (\\d+)\\n").arg(t)));
        QVERIFY(entry.isValid());
        // Entries of different threads may alternate, but within one thread the numbers must run
        // 0, 1, 2 up to 199. A gap, a swap or a torn entry breaks the count.
        int expected = 0;
        auto it = entry.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            QCOMPARE(match.captured(1).toInt(), expected); // in order, none lost
            ++expected;
        }
        QCOMPARE(expected, perThread);
    }
    // Every line is either the separator, an entry header, or a continuation line.
    const QStringList lines = text.split('\n');
    for (const QString &line : lines) {
        if (line.isEmpty() || line == QString(80, '-'))
            continue;
        // The clock stands still, so each header begins with the same TIME. Text from another
        // thread cut into a line would leave a line that starts with neither the time nor the
        // indent.
        QVERIFY2(line.startsWith(TIME) || line.startsWith(QString(15, ' ')), qPrintable(line));
    }
    for (const QString &id : ids)
        QVERIFY(text.contains("THREAD_ID:    " + id));
}

void TestLoggerManager::dayRollOver()
{
    setNow(QDateTime(TODAY, QTime(23, 59, 59, 900)));
    start();
    qWarning("before midnight");
    qCWarning(lcOfd) << "ofd before";
    // The clock moves 200 ms, from 23:59:59.900 to 00:00:00.100, without reopening the log. The
    // new date alone must switch both the main and the category file.
    setNow(QDateTime(TODAY.addDays(1), QTime(0, 0, 0, 100)));
    qWarning("after midnight");
    qCWarning(lcOfd) << "ofd after";
    LoggerManager::releaseLog();
    running_ = false;

    const QString first = readFile(mainFile());
    const QString second = readFile(mainFile(TODAY.addDays(1)));
    QVERIFY(first.contains("Start logging"));
    QVERIFY(first.contains("[23:59:59.900] WARNING IN:"));
    QVERIFY(first.contains("before midnight"));
    QVERIFY(!first.contains("after midnight"));
    // The second file begins directly with the entry, without separator or start line, since
    // rolling over is not a new start. The stop line goes to the day on which the log is released.
    QVERIFY(second.startsWith("[00:00:00.100] WARNING IN:"));
    QVERIFY(second.contains("after midnight"));
    QVERIFY(second.contains("Stop logging"));
    QVERIFY(readFile(folder_ + "/2020-12-14_tolvadaemon.log.ofd").contains("ofd before"));
    QVERIFY(readFile(folder_ + "/2020-12-15_tolvadaemon.log.ofd").contains("ofd after"));
}

void TestLoggerManager::sizeCap()
{
    const qint64 cap = LoggerManager::MAX_LOG_FILE_SIZE;
    QVERIFY(QDir().mkpath(folder_));
    {
        QFile big(mainFile());
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write("the morning's first entry\n") > 0);
        QVERIFY(big.resize(cap)); // sparse: no real disk use
    }
    start();
    // A file of exactly the cap is appended to.
    QFileInfo info(mainFile());
    // The file stood at exactly the cap, so the start entry was still appended and took it over.
    // The size is checked before an entry is written, not after.
    QVERIFY(info.size() > cap);

    // One byte over the cap: moved aside as the day's first kept file before the next entry,
    // which begins a new file of the same name.
    qWarning("first entry of the new file");
    // QFileInfo caches its values; without the refresh it would still report the size of the file
    // that was moved aside.
    info.refresh();
    QVERIFY(info.size() < 4096);
    const QString first = mainFile() + ".1";
    QVERIFY(QFileInfo(first).size() > cap);
    {
        QFile kept(first);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readLine(), QByteArray("the morning's first entry\n"));
    }
    QVERIFY2(readFile(mainFile()).startsWith(TIME + "WARNING IN:"),
             qPrintable(readFile(mainFile()).left(200)));

    // Three more rotations: the first file stays, and the latest with it within the bound.
    for (int round = 2; round <= 4; ++round) {
        qWarning("last entry before rotation %d", round);
        // Growing the file to one byte over the cap forces a rotation at the next entry without
        // writing that much data.
        QVERIFY(QFile::resize(mainFile(), cap + 1));
        qWarning("first entry after rotation %d", round);
        QVERIFY2(readFile(mainFile()).contains(QStringLiteral("after rotation %1").arg(round)),
                 qPrintable(readFile(mainFile()).left(400)));
        QVERIFY(QFileInfo(mainFile()).size() < 4096);
    }
    LoggerManager::releaseLog();
    running_ = false;

    QStringList aside = QDir(folder_).entryList({dated(TODAY, "_tolvadaemon.log.*")}, QDir::Files);
    aside.sort();
    // After four rotations number 2 is gone: three files may be kept, the first of the day is one
    // of them, and the other places go to the newest, 3 and 4.
    QCOMPARE(aside,
             QStringList({dated(TODAY, "_tolvadaemon.log.1"), dated(TODAY, "_tolvadaemon.log.3"),
                          dated(TODAY, "_tolvadaemon.log.4")}));
    QCOMPARE(int(aside.size()), LoggerManager::MAX_KEPT_LOG_FILES);
    {
        QFile kept(first);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readLine(), QByteArray("the morning's first entry\n"));
    }
    // The latest kept file ends with the entries before its rotation; the current file holds
    // what came after.
    QFile latest(mainFile() + ".4");
    QVERIFY(latest.open(QIODevice::ReadOnly));
    // The text stands at the head of the file and the rest is the hole made by resizing, so the
    // first 4096 bytes are enough to find it.
    QVERIFY(latest.read(4096).contains("last entry before rotation 4"));
    QVERIFY(readFile(mainFile()).contains("first entry after rotation 4"));
    QVERIFY(readFile(mainFile()).contains("Stop logging"));
}

void TestLoggerManager::sizeCapAtTheLargestNumber_data()
{
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("keptAfter");
    QTest::addColumn<bool>("movedAside");
    // Past the largest number the numbers would wrap to 0: the file grows on instead.
    QTest::newRow("beside the largest number")
        << QStringList{"4294967295"} << QStringList{"4294967295"} << false;
    // 4294967295 is the largest 32-bit number. From 4294967294 there is one step left, so the file
    // is moved aside once more, and the three files that result are within the bound.
    QTest::newRow("beside the one below it")
        << QStringList{"1", "4294967294"} << QStringList{"1", "4294967294", "4294967295"} << true;
}

void TestLoggerManager::sizeCapAtTheLargestNumber()
{
    QFETCH(QStringList, kept);
    QFETCH(QStringList, keptAfter);
    QFETCH(bool, movedAside);
    const qint64 cap = LoggerManager::MAX_LOG_FILE_SIZE;
    QVERIFY(QDir().mkpath(folder_));
    for (const QString &number : kept)
        QVERIFY(touch(mainFile() + "." + number));
    {
        QFile big(mainFile());
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write("the morning's first entry\n") > 0);
        QVERIFY(big.resize(cap + 1)); // sparse: no real disk use
    }
    // The file is already one byte over the cap, so the start entry is the one that meets the
    // limit, and the warning follows it into whichever file is then current.
    start();
    qWarning("entry past the cap");
    LoggerManager::releaseLog();
    running_ = false;

    QStringList numbers;
    for (const QString &file :
         QDir(folder_).entryList({dated(TODAY, "_tolvadaemon.log.*")}, QDir::Files))
        numbers << file.mid(dated(TODAY, "_tolvadaemon.log.").size());
    numbers.sort();
    QCOMPARE(numbers, keptAfter);
    QFile current(mainFile());
    QVERIFY(current.open(QIODevice::ReadOnly));
    // If the file was moved aside, the current one is small and new; if not, it is still over the
    // cap and begins with the morning's entry.
    QCOMPARE(current.size() > cap, !movedAside);
    QCOMPARE(current.readLine() == "the morning's first entry\n", !movedAside);
    // Reads only the tail, because the file may be mostly a hole as large as the cap. qMax covers
    // a new file shorter than 4096 bytes.
    QVERIFY(current.seek(qMax<qint64>(0, current.size() - 4096)));
    QVERIFY(current.readAll().contains("entry past the cap"));
}

void TestLoggerManager::noMoreLogs()
{
    QVERIFY(QDir().mkpath(folder_));
    // An existing file of this name silences the log, so it has to be in place before start().
    QVERIFY(touch(folder_ + "/no_more_logs"));
    start();
    QCOMPARE(LoggerManager::debugOuts(), LoggerManager::DebugOuts());
    qWarning("silenced");
    // While the log is silenced, setting the flags again must have no effect: they still read as
    // empty, and a category file is not even created. Only the start and stop entries are written.
    LoggerManager::setDebugOuts(LoggerManager::DebugOutFile);
    QCOMPARE(LoggerManager::debugOuts(), LoggerManager::DebugOuts());
    qWarning("still silenced");
    qCWarning(lcOfd) << "ofd silenced";
    LoggerManager::releaseLog();
    running_ = false;

    const QString text = readFile(mainFile());
    QVERIFY2(wholeMatch(startEntry() + stopEntry(), text), qPrintable(text));
    QVERIFY(!QFileInfo::exists(folder_ + "/2020-12-14_tolvadaemon.log.ofd"));
}

void TestLoggerManager::undatedFiles()
{
    QVERIFY(QDir().mkpath(folder_));
    const QString old = folder_ + "/2020-01-01_tolvadaemon.log";
    QVERIFY(touch(old));
    start(7, false);
    QVERIFY(!LoggerManager::isArchive());
    const QString function = QString::fromLatin1(Q_FUNC_INFO);
    const int line = __LINE__ + 1; // the logging call stands on the next line
    qWarning("undated entry");
    LoggerManager::releaseLog();
    running_ = false;

    const QString text = readFile(folder_ + "/tolvadaemon.log");
    // Without a date in the file name, each entry is preceded by a line with the day. It stands
    // between the separator and the start entry, so startEntry() cannot be used here.
    const QString day = esc("[20-12-14]\n");
    const QString pattern =
        esc("\n\n" + QString(80, '-') + "\n") + day
        + longEntry("CRITICAL IN:", "loggermanager.cpp", -1, "initLog", "Start logging") + day
        + longEntry("WARNING IN:", "tst_loggermanager.cpp", line, function, "undated entry") + day
        + stopEntry();
    QVERIFY2(wholeMatch(pattern, text), qPrintable(text));
    QVERIFY(QFileInfo::exists(old)); // no clean-up without dated files
    QVERIFY(!QFileInfo::exists(mainFile()));
}

void TestLoggerManager::cleanupByAge_data()
{
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("deleted");

    // The days kept include today: with 7, files dated 2020-12-08 to 2020-12-14 stay and
    // 2020-12-07 is the first to go. Numbered, category and archive suffixes follow the same rule,
    // in upper case too.
    QTest::newRow("keep 7") << 7
                            << QStringList{dated(TODAY, "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-1), "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-2), "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-3), "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-5), "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-6), "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-3), "_tolvadaemon.log.ofd"),
                                           dated(TODAY.addDays(-4), "_tolvadaemon.log.zip"),
                                           dated(TODAY, "_tolvadaemon.log.1"),
                                           dated(TODAY.addDays(-6), "_tolvadaemon.log.12"),
                                           dated(TODAY.addDays(-1), "_trace.txt")}
                            << QStringList{dated(TODAY.addDays(-7), "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-7), "_tolvadaemon.log.3"),
                                           dated(TODAY.addDays(-8), "_tolvadaemon.log.access.1"),
                                           dated(TODAY.addDays(-8), "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-30), "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-7), "_tolvadaemon.log.ofd"),
                                           dated(TODAY.addDays(-9), "_tolvadaemon.log.GZ"),
                                           dated(TODAY.addDays(-10), "_trace.txt")};
    // With 2, only today and yesterday remain.
    QTest::newRow("keep 2") << 2
                            << QStringList{dated(TODAY, "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-1), "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-1), "_trace.txt")}
                            << QStringList{dated(TODAY.addDays(-2), "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-3), "_tolvadaemon.log"),
                                           dated(TODAY.addDays(-3), "_tolvadaemon.log.ofd"),
                                           dated(TODAY.addDays(-4), "_tolvadaemon.log.zip"),
                                           dated(TODAY.addDays(-10), "_trace.txt")};
}

void TestLoggerManager::cleanupByAge()
{
    QFETCH(int, keepDays);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, deleted);

    // Never touched: names without a valid leading date, other programs' files, folders.
    const QStringList untouched = {"notadate_tolvadaemon.log", "2020-13-45_tolvadaemon.log",
                                   "tolvadaemon.log", dated(TODAY.addDays(-30), "_otherapp.log"),
                                   dated(TODAY.addDays(-30), "_tolvadaemon.txt")};
    // A folder whose name looks like an expired log, to show that the clean-up removes files only.
    QVERIFY(QDir().mkpath(folder_ + "/" + dated(TODAY.addDays(-30), "_tolvadaemon.log.d")));
    for (const QString &name : kept + deleted + untouched)
        QVERIFY(touch(folder_ + "/" + name));

    // The _trace.txt files fall under the clean-up only through this filter, which must be set
    // before start() runs it.
    LoggerManager::setExtraLogFilters({"*_trace.txt"});
    start(quint32(keepDays));
    QCOMPARE(LoggerManager::keepDays(), quint32(keepDays));

    for (const QString &name : kept + untouched)
        QVERIFY2(QFileInfo::exists(folder_ + "/" + name), qPrintable(name));
    for (const QString &name : deleted)
        QVERIFY2(!QFileInfo::exists(folder_ + "/" + name), qPrintable(name));
    QVERIFY(QFileInfo(folder_ + "/" + dated(TODAY.addDays(-30), "_tolvadaemon.log.d")).isDir());

    // A month later the next run takes every dated file, today's of then included.
    LoggerManager::releaseLog();
    running_ = false;
    setNow(QDateTime(TODAY.addDays(30), QTime(12, 0)));
    // The result is checked right after the call, with no wait for the pool, so this clean-up has
    // to be finished on return. It also has to work on a log already released, with the folder,
    // the days to keep and the filters still known.
    LoggerManager::cleanOldLogs();
    for (const QString &name : kept)
        QVERIFY2(!QFileInfo::exists(folder_ + "/" + name), qPrintable(name));
    for (const QString &name : untouched)
        QVERIFY2(QFileInfo::exists(folder_ + "/" + name), qPrintable(name));
}

void TestLoggerManager::treeCleanup()
{
    // Files in subfolders are judged by their modification time and not by a date in the name.
    // Against the test clock one file is seven days old and the other six, on either side of the
    // default of 7 days.
    const QDateTime old(TODAY.addDays(-7), QTime(9, 0));
    const QDateTime recent(TODAY.addDays(-6), QTime(9, 0));
    const QString sub = folder_ + "/sub/deeper";
    const QString outside = tmp_->path() + "/outside";
    QVERIFY(QDir().mkpath(sub));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(touch(sub + "/old.txt", old));
    QVERIFY(touch(sub + "/recent.txt", recent));
    QVERIFY(touch(folder_ + "/sub/plain", old));
    QVERIFY(touch(outside + "/old.txt", old));
    // The link leads out of the log folder to a file old enough to be deleted; following it would
    // remove data that is not the logger's.
    QVERIFY(QFile::link(outside, folder_ + "/sub/link"));

    LoggerManager::setCleanSubfolders(true);
    start();
    QVERIFY(!QFileInfo::exists(sub + "/old.txt"));
    QVERIFY(!QFileInfo::exists(folder_ + "/sub/plain"));
    QVERIFY(QFileInfo::exists(sub + "/recent.txt"));
    QVERIFY(QFileInfo::exists(outside + "/old.txt")); // links are not followed
    QVERIFY(QFileInfo::exists(mainFile()));
}

void TestLoggerManager::categoryHandlers()
{
    QStringList first;
    QStringList second;
    LoggerManager::addLogHandler("access", [&first](QtMsgType, const QMessageLogContext &,
                                                    const QString &text) {
        first << text;
        // The logger's mutex is free while a handler runs. (Qt itself sends a message raised
        // inside a handler to its default output, so the handler is called directly.)
        LoggerManager::messageHandler(QtWarningMsg, QMessageLogContext(), "logged by the handler");
    });
    // A second handler for the same category is ignored and does not replace the first, which is
    // why the list "second" stays empty to the end.
    LoggerManager::addLogHandler("access", [&second](QtMsgType, const QMessageLogContext &,
                                                     const QString &text) { second << text; });
    QCOMPARE(LoggerManager::logHandlers().keys(), QStringList{"access"});

    start();
    qCWarning(lcAccess) << "to the handler";
    // Once the handler is removed, the category falls back to its own file. Before that, a message
    // taken by the handler is not written to the file as well.
    LoggerManager::removeLogHandler("access");
    qCWarning(lcAccess) << "to the file";
    LoggerManager::releaseLog();
    running_ = false;

    QCOMPARE(first, QStringList{"to the handler"});
    QVERIFY(second.isEmpty());
    QVERIFY(readFile(mainFile()).contains("logged by the handler"));
    const QString access = readFile(folder_ + "/2020-12-14_tolvadaemon.log.access");
    QVERIFY(access.contains("to the file"));
    QVERIFY(!access.contains("to the handler"));
}

void TestLoggerManager::quietScope()
{
    start();
    qWarning("before the scope");
    {
        // The scope is bound to a named variable so that it lasts to the end of the block; a
        // temporary would end at once and silence nothing.
        const LoggerManager::QuietScope quiet(true);
        qCritical("dropped critical");
        {
            // A scope that is off inside one that is on leaves this thread quiet.
            const LoggerManager::QuietScope off(false);
            qWarning("dropped warning");
        }
        // Only the scope's own thread is quiet.
        QThread *other = QThread::create([] { qWarning("from another thread"); });
        // The other thread starts and finishes while the scope is still alive; its entry must
        // appear all the same, so the quiet state belongs to a thread and not to the logger.
        other->start();
        QVERIFY(other->wait(10000));
        delete other;
        qCWarning(lcOfd) << "dropped category line";
    }
    {
        const LoggerManager::QuietScope off(false);
        qWarning("under a scope that is off");
    }
    // Leaving the outer scope makes the thread log again.
    qWarning("after the scope");
    LoggerManager::releaseLog();
    running_ = false;

    const QString text = readFile(mainFile());
    for (const char *kept : {"before the scope", "from another thread", "under a scope that is off",
                             "after the scope"})
        QVERIFY2(text.contains(QLatin1String(kept)), kept);
    for (const char *dropped : {"dropped critical", "dropped warning"})
        QVERIFY2(!text.contains(QLatin1String(dropped)), dropped);
    QVERIFY(!readFile(folder_ + "/2020-12-14_tolvadaemon.log.ofd").contains("dropped"));
}

void TestLoggerManager::zeroKeepDaysDiscardsAll()
{
    // initLog is called directly and not through start(), so running_ stays false and cleanup()
    // does not release a log that was not opened. With 0 days to keep, not even the folder is
    // created.
    LoggerManager::initLog(folder_, 0, true, QtDebugMsg);
    qWarning("goes nowhere");
    // Puts Qt's default handler back, so that the discarding one does not swallow messages logged
    // after this test. disableLog below needs the same.
    qInstallMessageHandler(nullptr);
    QVERIFY(!QFileInfo::exists(folder_));

    QVERIFY(LoggerManager::disableLog());
    qWarning("goes nowhere either");
    qInstallMessageHandler(nullptr);
}

QTEST_GUILESS_MAIN(TestLoggerManager)
#include "tst_loggermanager.moc"
