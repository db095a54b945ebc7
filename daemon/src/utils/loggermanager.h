#ifndef LOGGERMANAGER_H
#define LOGGERMANAGER_H

#include <QDateTime>
#include <QFlags>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QFile;
class QTextStream;

// The header data of one log entry.
struct LogLineContext
{
    bool dated = true; // dated files: no date line before the entry
    QString file; // source file path, empty when unknown
    QString function; // function signature, empty when unknown
    int line = 0; // source line, 0 when unknown
    QtMsgType type = QtDebugMsg;
};

// The process-wide log. initLog installs a Qt message handler that writes every message as a
// formatted entry into a file of the log folder: one file a day named
// "yyyy-MM-dd_<application>.log", and one more a day for each logging category other than
// "default" ("...log.<category>"). A background task deletes dated files by age once a day.
// Everything is static and guarded by one mutex; an instance of the class is one open file.
class LoggerManager
{
public:
    enum EQtDebugOut {
        DebugOutNone = 0,
        DebugOutFile = 1, // write entries into the log file
        DebugOutConsole = 2, // stored only; selects nothing
    };
    Q_DECLARE_FLAGS(DebugOuts, EQtDebugOut)

    using LogHandler = std::function<void(QtMsgType, const QMessageLogContext &, const QString &)>;
    using LogHandlers = QMap<QString, LogHandler>;
    // The source of the current local date and time for file names, entry times and the
    // clean-up. Tests replace it; an empty clock means the system clock.
    using Clock = std::function<QDateTime()>;

    // A file larger than this is moved aside under its name with a number appended (".1",
    // ".2", ...), which the clean-up takes by its date as any file of the day, and begun again.
    static constexpr qint64 MAX_LOG_FILE_SIZE = 67108864;
    // The files a name keeps aside at most: the lowest number, the first of them (the start of
    // the day's record), and the latest; one in between goes when another comes.
    static constexpr int MAX_KEPT_LOG_FILES = 3;
    static constexpr int CLEANUP_INTERVAL_MS = 86400000;

    ~LoggerManager();

    static bool initLog(const QString &folder, quint32 keepDays, bool dated, QtMsgType lowestLevel);
    static bool initLog(const QString &folder, quint32 keepDays, QtMsgType lowestLevel);
    static bool disableLog();
    static void releaseLog();

    static void setDebugOuts(const DebugOuts &outs);
    static DebugOuts debugOuts();
    static void setKeepLogHandlers(bool keep);
    static bool keepLogHandlers();
    static void setLogSuffix(const QString &suffix);
    static QString logSuffix();
    static void setExtraLogFilters(const QStringList &filters);
    static QStringList extraLogFilters();
    static void setCleanSubfolders(bool clean);
    static bool cleanSubfolders();
    static QString logPath();
    static quint32 keepDays();
    static bool isArchive();

    static LogHandlers logHandlers();
    static void setLogHandlers(const LogHandlers &handlers);
    static void addLogHandler(const QString &category, const LogHandler &handler);
    static void removeLogHandler(const QString &category);

    static void setClock(const Clock &clock);

    // Deletes the dated log files that are keepDays or more days old, on the calling thread.
    // The daily timer runs it on the global thread pool.
    static void cleanOldLogs();

    static void messageHandler(QtMsgType type, const QMessageLogContext &context,
                               const QString &message);

    QTextStream *stream() const { return stream_; }

    // While one that is on lives, the messages of its thread are dropped: a read tried again
    // after it failed then leaves its failure in the log once, not at every try.
    class QuietScope
    {
    public:
        explicit QuietScope(bool on);
        ~QuietScope();
        Q_DISABLE_COPY(QuietScope)

    private:
        bool on_;
    };

private:
    explicit LoggerManager(const QString &suffix);
    Q_DISABLE_COPY(LoggerManager)

    void open();
    void closeFile();
    // Renames the full file to the next free number and drops what the bound leaves over; past
    // the largest number, or when it cannot be renamed, the file stays and grows on.
    static void keepAside(const QString &name);
    static void writeHeader(QTextStream &stream, const LogLineContext &context);
    static void writeToFile(QtMsgType type, const QMessageLogContext &context,
                            const QString &message);
    // Writes the start or the stop line of the log, whatever the output flags say.
    static void writeMarker(const QString &lead, int line, const char *function,
                            const QString &text);

    QString suffix_;
    QFile *file_ = nullptr;
    QTextStream *stream_ = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(LoggerManager::DebugOuts)

#endif // LOGGERMANAGER_H
