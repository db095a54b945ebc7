#ifndef LOGCAPTURE_H
#define LOGCAPTURE_H

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every log message of the process, from any thread, while it exists; the messages
// are kept and not printed. One capture at a time.
class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker locker(&mutex());
        lines().clear();
        previous() = qInstallMessageHandler(&LogCapture::handle);
    }

    ~LogCapture()
    {
        qInstallMessageHandler(previous());
        QMutexLocker locker(&mutex());
        lines().clear();
    }

    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList all() const
    {
        QMutexLocker locker(&mutex());
        return lines();
    }

    void clear()
    {
        QMutexLocker locker(&mutex());
        lines().clear();
    }

    // The messages that match the pattern, in order.
    QStringList matching(const QRegularExpression &pattern) const
    {
        QStringList out;
        for (const QString &line : all()) {
            if (pattern.match(line).hasMatch())
                out << line;
        }
        return out;
    }

    // Whether any message contains the text.
    bool contains(const QString &text) const
    {
        for (const QString &line : all()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker locker(&mutex());
        lines().append(message);
    }

    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }

    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }

    static QtMessageHandler &previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
};

#endif // LOGCAPTURE_H
