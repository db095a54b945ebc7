/*
 * Takes over Qt's message output and writes it to log files, moving large ones aside and deleting
 * old ones. initLog fills the shared LogState and installs messageHandler; each message then goes
 * to the handler of its category or, through writeToFile, to a LoggerManager object that owns one
 * open file. The state is guarded by a single non-recursive mutex, so code running under it must
 * not call the public static methods that lock it. Clean-up runs on the thread pool and holds the
 * mutex only to copy its settings. releaseLog gives the output back to Qt.
 */
#include "utils/loggermanager.h"

#include "utils/appdirectories.h"
#include "utils/loghelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// A file of this name in the log folder turns all outputs off. It is looked for in initLog and
// setDebugOuts only, so creating or removing it later has no effect until one of them runs.
const char STOP_FILE[] = "no_more_logs";
const QtMsgType MARKER_TYPE = QtCriticalMsg;
const QFileDevice::Permissions LOG_FILE_MODE = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ReadUser | QFileDevice::WriteUser;

struct LogState
{
    QMutex mutex;
    QString folder;
    quint32 keepDays = 7;
    bool dated = false;
    QtMsgType lowestLevel = QtDebugMsg;
    LoggerManager::DebugOuts outs;
    // When false, a file is opened and closed again for each message instead of staying in files.
    bool keepOpen = true;
    QString suffix = QStringLiteral("log");
    QStringList extraFilters;
    bool cleanSubfolders = false;
    QTimer *timer = nullptr;
    // Open files by key, which is the suffix plus the category if there is one. Filled only for
    // dated logs with keepOpen on.
    QMap<QString, QSharedPointer<LoggerManager>> files;
    LoggerManager::LogHandlers handlers;
    LoggerManager::Clock clock;
};

// Field widths of an entry's header: the level label alone, the level label of an entry with a
// source place, the source file name, its line, the thread label and the thread id.
constexpr int LEVEL_WIDTH_SHORT = 10;
constexpr int LEVEL_WIDTH = 16;
constexpr int FILE_WIDTH = 32;
constexpr int LINE_WIDTH = 5;
constexpr int THREAD_LABEL_WIDTH = 14;
constexpr int THREAD_ID_WIDTH = 16;

// Never destroyed: messages may still arrive while static objects are torn down at exit.
LogState &state()
{
    static LogState *s = new LogState;
    return *s;
}

// Set while this thread holds the logger mutex inside the message handler: a message raised
// by the file code itself must not wait on the mutex its own thread holds.
thread_local bool tlWriting = false;
// The number of quiet scopes that are on in this thread.
thread_local int tlQuiet = 0;

// The caller holds the mutex, as the name says. A clock that was set therefore runs under it too
// and must neither log nor call a LoggerManager method that locks. Without one the system time is
// used.
QDateTime nowLocked()
{
    const LogState &s = state();
    return s.clock ? s.clock() : QDateTime::currentDateTime();
}

bool stopFileIn(const QString &folder)
{
    return !folder.trimmed().isEmpty()
           && QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(STOP_FILE));
}

// Debug messages are shown as INFO, while QtInfoMsg falls to the default and gets no label at all.
QString levelLabel(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("INFO");
    case QtWarningMsg:
        return QStringLiteral("WARNING");
    case QtCriticalMsg:
        return QStringLiteral("CRITICAL");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    default:
        return QString();
    }
}

void silentHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

void startCleanupTask()
{
    // Run on the pool, so that a slow folder does not hold up the thread that owns the timer or
    // calls initLog.
    QThreadPool::globalInstance()->start([] { LoggerManager::cleanOldLogs(); });
}

// Goes by the modification day and takes files of any name, beginning with those directly in the
// given folder. Symbolic links are left out, which keeps the walk inside the tree. With keepDays 7
// a file last changed on the 1st is removed from the 8th on. The folders themselves stay, even
// when emptied.
void cleanTree(const QString &folder, const QDate &today, quint32 keepDays)
{
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*"), QStringLiteral("*.*")},
                                                  QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &file : files) {
        const QDate modified = file.lastModified().date();
        if (modified.isValid() && today >= modified.addDays(keepDays))
            dir.remove(file.fileName());
    }
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &sub : folders)
        cleanTree(sub.absoluteFilePath(), today, keepDays);
}

} // namespace

LoggerManager::LoggerManager(const QString &suffix)
    : suffix_(suffix)
{
    open();
}

LoggerManager::~LoggerManager()
{
    // The stream goes before the file, because its destructor may still flush into it.
    delete stream_;
    stream_ = nullptr;
    closeFile();
}

void LoggerManager::closeFile()
{
    if (file_ && file_->isOpen())
        file_->close();
    delete file_;
    file_ = nullptr;
}

// Runs under the logger mutex: nothing here may log through Qt.
void LoggerManager::open()
{
    // Runs again for each message to a file that is kept open, and this is how a new day or an
    // oversized file is noticed. The object may thus come in with a file open, closed or absent.
    const LogState &s = state();
    if (!s.folder.isEmpty() && QFileInfo(s.folder).isDir()) {
        const QString folder = QDir(s.folder).absolutePath();
        const QString app = QCoreApplication::applicationName();
        const QString name =
            s.dated ? QStringLiteral("%1/%2_%3.%4")
                          .arg(folder, nowLocked().date().toString(QStringLiteral("yyyy-MM-dd")),
                               app, suffix_)
                    : QStringLiteral("%1/%2.%3").arg(folder, app, suffix_);

        const QFileInfo info(name);
        if (info.exists() && info.size() > MAX_LOG_FILE_SIZE) {
            // Closed before the rename, or the handle would go on writing into the file moved
            // aside. The name test below then finds the same name, and the file is opened again,
            // as a new one if the rename worked.
            if (file_ && file_->isOpen())
                file_->close();
            keepAside(name);
        }
        // The name differs once the day, the folder or the application name has changed; the
        // stream must go first, since it points at the file.
        if (file_ && file_->fileName() != name) {
            delete stream_;
            stream_ = nullptr;
            closeFile();
        }
        if (!file_)
            file_ = new QFile(name);
        if (!file_->isOpen()) {
            // The mode given to open counts only when the file is created, so setPermissions
            // applies it to a file that already existed as well.
            if (file_->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text,
                            LOG_FILE_MODE))
                file_->setPermissions(LOG_FILE_MODE);
            else
                closeFile();
        }
    }
    delete stream_;
    // With no usable folder, or when the file could not be opened, entries go to stderr instead of
    // being lost.
    stream_ = file_ ? new QTextStream(file_) : new QTextStream(stderr, QIODevice::WriteOnly);
}

// Runs under the logger mutex, as open does.
void LoggerManager::keepAside(const QString &name)
{
    const QFileInfo info(name);
    const QString prefix = info.fileName() + QLatin1Char('.');
    QList<quint32> numbers;
    const QStringList kept = info.absoluteDir().entryList({prefix + QLatin1Char('*')}, QDir::Files);
    for (const QString &file : kept) {
        // Only digits: "<name>.<category>" is the file of another name.
        const QString tail = file.mid(prefix.size());
        bool number = false;
        const quint32 n = tail.toUInt(&number);
        // The conversion would also take a leading plus sign or blank, which the digit test turns
        // away. A tail that converted is not empty, so at(0) exists.
        if (number && n > 0 && tail.at(0).isDigit())
            numbers.append(n);
    }
    // The directory lists by name, where "10" comes before "9"; the steps below need the largest
    // number last and the oldest first.
    std::sort(numbers.begin(), numbers.end());
    // Past the largest number there is none left for it: the file grows on, as one that cannot
    // be moved aside does (the next would wrap to 0, which is no number of this rule).
    if (!numbers.isEmpty() && numbers.last() == std::numeric_limits<quint32>::max())
        return;
    const quint32 next = numbers.isEmpty() ? 1 : numbers.last() + 1;
    const QString aside = name + QLatin1Char('.');
    // A file that cannot be moved aside grows on: it is never deleted while it is the day's.
    if (!QFile::rename(name, aside + QString::number(next)))
        return;
    numbers.append(next);
    // The first stays; the latest after it, as many as the bound leaves room for.
    while (numbers.size() > MAX_KEPT_LOG_FILES) {
        // With a bound of 3 and files 1, 4 and 5 present, the new one becomes 6 and 4 is removed,
        // leaving 1, 5 and 6. The bound must be at least 1, or index 1 would not exist.
        QFile::remove(aside + QString::number(numbers.at(1)));
        numbers.removeAt(1);
    }
}

void LoggerManager::writeHeader(QTextStream &stream, const LogLineContext &context)
{
    const QDateTime now = nowLocked();
    // An undated file name does not tell the day, so the entry carries it on a line of its own.
    if (!context.dated)
        stream << '[' << now.toString(QStringLiteral("yy-MM-dd")) << "]\n";
    stream << '[' << now.toString(QStringLiteral("hh:mm:ss.zzz")) << "] ";

    const QString label = levelLabel(context.type);
    stream << Qt::left;
    // Without a source place, which Qt leaves out in release builds by default, only the time and
    // the level are written.
    if (context.line == 0 && context.file.isEmpty()) {
        if (!label.isEmpty())
            stream << qSetFieldWidth(LEVEL_WIDTH_SHORT) << label + QLatin1Char(':');
        // A field width stays in force for everything written later, so it is set back to 0 or the
        // message itself would be padded.
        stream << qSetFieldWidth(0);
        return;
    }
    if (!label.isEmpty())
        stream << qSetFieldWidth(LEVEL_WIDTH) << label + QStringLiteral(" IN:");
    const qint64 threadId =
        static_cast<qint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    stream << qSetFieldWidth(FILE_WIDTH) << QFileInfo(context.file).fileName()
           << qSetFieldWidth(LINE_WIDTH) << QString::number(context.line)
           << qSetFieldWidth(THREAD_LABEL_WIDTH) << QStringLiteral("THREAD_ID:")
           << qSetFieldWidth(THREAD_ID_WIDTH) << QString::number(threadId, 16) << qSetFieldWidth(0)
           << logtab << context.function << logtab;
}

void LoggerManager::writeMarker(const QString &lead, int line, const char *function,
                                const QString &text)
{
    const LogState &s = state();
    // A separate object, opened and closed within this call while the caller holds the mutex. The
    // marker asks neither outs nor lowestLevel, so it is written even when messages are not.
    LoggerManager marker(s.suffix);
    QTextStream &stream = *marker.stream();
    LogLineContext context;
    context.dated = s.dated;
    context.file = QString::fromUtf8(__FILE__);
    context.function = QString::fromLatin1(function);
    context.line = line;
    context.type = MARKER_TYPE;
    stream << lead;
    writeHeader(stream, context);
    stream << text << '\n';
    stream.flush();
}

bool LoggerManager::initLog(const QString &folder, quint32 keepDays, bool dated,
                            QtMsgType lowestLevel)
{
    // An empty folder or zero days means no logging: messages are swallowed, and the call still
    // reports success.
    if (folder.isEmpty() || keepDays == 0) {
        qInstallMessageHandler(silentHandler);
        return true;
    }

    // The timer is made before the mutex is taken and the handler installed, so that a
    // complaint of Qt about it cannot wait on the mutex.
    QTimer *timer = nullptr;
    if (dated) {
        timer = new QTimer;
        timer->setInterval(CLEANUP_INTERVAL_MS);
        QObject::connect(timer, &QTimer::timeout, timer, [] { startCleanupTask(); });
        timer->start();
    }

    LogState &s = state();
    QTimer *oldTimer = nullptr;
    {
        QMutexLocker locker(&s.mutex);
        // Plain qDebug output is dropped by Qt before it reaches the handler, whatever lowestLevel
        // says; debug messages of named categories still arrive.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        s.dated = dated;
        makePathWithPermissions(folder,
                                QFileDevice::Permissions(AppDirectories::DefaultPermissions));
        s.folder = folder;
        s.keepDays = keepDays;
        s.lowestLevel = lowestLevel;
        if (stopFileIn(folder))
            s.outs = DebugOuts();
        s.files.clear(); // a second start begins with fresh files
        oldTimer = s.timer;
        s.timer = timer;

        const QString lead =
            QStringLiteral("\n\n") + QString(80, QLatin1Char('-')) + QLatin1Char('\n');
        // Needs dated and folder to be set already, since the marker builds its file name from the
        // shared state.
        writeMarker(lead, __LINE__, "initLog",
                    QCoreApplication::translate("QObject", "Start logging"));
    }
    // Deleted with the mutex released: on a repeated start the handler is already installed, and a
    // complaint of Qt about the timer would wait on the mutex for good.
    delete oldTimer;
    qInstallMessageHandler(messageHandler);
    // The first clean-up does not wait for the timer. Undated logs get neither, as their names
    // carry no day to judge by.
    if (dated)
        startCleanupTask();
    return true;
}

bool LoggerManager::initLog(const QString &folder, quint32 keepDays, QtMsgType lowestLevel)
{
    return initLog(folder, keepDays, true, lowestLevel);
}

bool LoggerManager::disableLog()
{
    // The state, the open files and the timer stay as they are; a new initLog turns the output on
    // again.
    qInstallMessageHandler(silentHandler);
    return true;
}

void LoggerManager::releaseLog()
{
    LogState &s = state();
    QTimer *timer = nullptr;
    {
        QMutexLocker locker(&s.mutex);
        timer = s.timer;
        s.timer = nullptr;
        // The kept files are closed first, so that the stop marker goes in after their last
        // entries.
        s.files.clear();
        if (!s.folder.isEmpty())
            writeMarker(QString(), __LINE__, "releaseLog",
                        QCoreApplication::translate("QObject", "Stop logging"));
        qInstallMessageHandler(nullptr);
    }
    delete timer;
}

void LoggerManager::messageHandler(QtMsgType type, const QMessageLogContext &context,
                                   const QString &message)
{
    // The order of the tests matters: a quiet thread drops the message outright, and a thread
    // already writing must turn to stderr before it reaches the lock, which it holds itself.
    if (tlQuiet > 0)
        return;
    if (tlWriting) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    LogState &s = state();
    LogHandler handler;
    {
        QMutexLocker locker(&s.mutex);
        const QString category = context.category ? QString::fromUtf8(context.category) : QString();
        const auto found = s.handlers.constFind(category);
        if (context.category && found != s.handlers.constEnd()) {
            // Copied so that it can be called after the mutex is released. The handler may then
            // log or change the settings here, and its removal by another thread does no harm to
            // this call. Such handlers get messages of any level, since lowestLevel is tested in
            // writeToFile only.
            handler = found.value();
        } else {
            writeToFile(type, context, message);
            return;
        }
    }
    handler(type, context, message);
}

LoggerManager::QuietScope::QuietScope(bool on)
    : on_(on)
{
    // A counter rather than a flag lets scopes nest. It belongs to the thread, so a scope must end
    // in the thread that began it; messages of other threads are not affected.
    if (on_)
        ++tlQuiet;
}

LoggerManager::QuietScope::~QuietScope()
{
    if (on_)
        --tlQuiet;
}

// The entry of a message that no category handler takes, into its log file; the caller holds the
// mutex.
void LoggerManager::writeToFile(QtMsgType type, const QMessageLogContext &context,
                                const QString &message)
{
    LogState &s = state();
    // Compared by Qt's numbering, not by severity: with lowestLevel QtWarningMsg (1) a debug
    // message (0) is dropped, but QtInfoMsg (4) passes, as it does at every level.
    if (!s.outs.testFlag(DebugOutFile) || int(type) < int(s.lowestLevel))
        return;
    // Any way out after this line must set the flag back, or this thread's later messages would
    // all go to stderr.
    tlWriting = true;
    QString key = s.suffix.isEmpty() ? QStringLiteral("log") : s.suffix;
    const QString latinCategory =
        context.category ? QString::fromLatin1(context.category) : QString();
    // With the suffix "log", a message of category "net" goes to the key "log.net" and so to a
    // file of its own; "default" shares the main file.
    if (!latinCategory.isEmpty() && latinCategory != QLatin1String("default"))
        key += QLatin1Char('.') + latinCategory;

    LogLineContext line;
    line.dated = s.dated;
    line.file = context.file ? QString::fromUtf8(context.file) : QString();
    line.function = context.function ? QString::fromUtf8(context.function) : QString();
    line.line = context.line;
    line.type = type;

    auto write = [&](LoggerManager &target) {
        QTextStream &stream = *target.stream();
        // Set for each entry, because open replaces the stream each time.
        stream.setEncoding(QStringConverter::System);
        writeHeader(stream, line);
        stream << message << '\n';
        stream.flush();
    };
    if (!s.dated || !s.keepOpen) {
        LoggerManager once(key);
        write(once);
    } else {
        QSharedPointer<LoggerManager> target = s.files.value(key);
        // The constructor opens a new object itself; a kept one is opened again here, to follow
        // the day and the size limit.
        if (target)
            target->open();
        else
            target.reset(new LoggerManager(key));
        write(*target);
        s.files.insert(key, target);
    }
    tlWriting = false;
}

void LoggerManager::cleanOldLogs()
{
    LogState &s = state();
    QString folder;
    quint32 keep = 0;
    QStringList filters;
    bool subfolders = false;
    QDate today;
    {
        // Settings are copied under the mutex and the files handled without it, so that logging
        // threads do not wait for the disk.
        QMutexLocker locker(&s.mutex);
        folder = s.folder;
        keep = s.keepDays;
        filters = s.extraFilters;
        subfolders = s.cleanSubfolders;
        today = nowLocked().date();
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;

    // Only the day in the name counts: the files of the last keepDays days (today's included)
    // always stay, whatever their kind.
    filters << QStringLiteral("*%1.log*").arg(QCoreApplication::applicationName());
    QDir dir(folder);
    const QStringList names = dir.entryList(filters, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        // The day is the part before the first "_", so files moved aside, with a number at the
        // end, age like the others. A name without a day there is left alone.
        const QDate date =
            QDate::fromString(name.section(QLatin1Char('_'), 0, 0), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid() && today >= date.addDays(keep))
            dir.remove(name);
    }
    if (subfolders)
        cleanTree(dir.absolutePath(), today, keep);
}

void LoggerManager::setDebugOuts(const DebugOuts &outs)
{
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    s.outs = outs;
    // The stop file overrides whatever the caller asked for.
    if (stopFileIn(s.folder))
        s.outs = DebugOuts();
}

LoggerManager::DebugOuts LoggerManager::debugOuts()
{
    // This and the accessors below lock for one read or write; what they return is copied before
    // the lock is released.
    QMutexLocker locker(&state().mutex);
    return state().outs;
}

void LoggerManager::setKeepLogHandlers(bool keep)
{
    QMutexLocker locker(&state().mutex);
    state().keepOpen = keep;
}

bool LoggerManager::keepLogHandlers()
{
    QMutexLocker locker(&state().mutex);
    return state().keepOpen;
}

void LoggerManager::setLogSuffix(const QString &suffix)
{
    QMutexLocker locker(&state().mutex);
    // Takes effect with the next message, which builds its key from the new suffix. A file kept
    // open under the old key stays in files until initLog or releaseLog clears them.
    state().suffix = suffix;
}

QString LoggerManager::logSuffix()
{
    QMutexLocker locker(&state().mutex);
    return state().suffix;
}

void LoggerManager::setExtraLogFilters(const QStringList &filters)
{
    QMutexLocker locker(&state().mutex);
    state().extraFilters = filters;
}

QStringList LoggerManager::extraLogFilters()
{
    QMutexLocker locker(&state().mutex);
    return state().extraFilters;
}

void LoggerManager::setCleanSubfolders(bool clean)
{
    QMutexLocker locker(&state().mutex);
    state().cleanSubfolders = clean;
}

bool LoggerManager::cleanSubfolders()
{
    QMutexLocker locker(&state().mutex);
    return state().cleanSubfolders;
}

QString LoggerManager::logPath()
{
    QMutexLocker locker(&state().mutex);
    return state().folder;
}

quint32 LoggerManager::keepDays()
{
    QMutexLocker locker(&state().mutex);
    return state().keepDays;
}

bool LoggerManager::isArchive()
{
    QMutexLocker locker(&state().mutex);
    return state().dated;
}

LoggerManager::LogHandlers LoggerManager::logHandlers()
{
    QMutexLocker locker(&state().mutex);
    return state().handlers;
}

void LoggerManager::setLogHandlers(const LogHandlers &handlers)
{
    QMutexLocker locker(&state().mutex);
    state().handlers = handlers;
}

void LoggerManager::addLogHandler(const QString &category, const LogHandler &handler)
{
    QMutexLocker locker(&state().mutex);
    // The first handler of a category stays; to replace it, remove it first or set the whole map.
    if (!state().handlers.contains(category))
        state().handlers.insert(category, handler);
}

void LoggerManager::removeLogHandler(const QString &category)
{
    QMutexLocker locker(&state().mutex);
    state().handlers.remove(category);
}

void LoggerManager::setClock(const Clock &clock)
{
    QMutexLocker locker(&state().mutex);
    state().clock = clock;
}
