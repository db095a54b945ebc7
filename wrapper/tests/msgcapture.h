#ifndef MSGCAPTURE_H
#define MSGCAPTURE_H

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the process's log messages with their types while it exists (one at a time).
class MsgCapture
{
public:
    using Message = QPair<QtMsgType, QString>;

    MsgCapture() { previous() = qInstallMessageHandler(&MsgCapture::handle); }
    ~MsgCapture()
    {
        qInstallMessageHandler(previous());
        clear();
    }
    MsgCapture(const MsgCapture &) = delete;
    MsgCapture &operator=(const MsgCapture &) = delete;

    QList<Message> all() const
    {
        QMutexLocker locker(&mutex());
        return messages();
    }
    void clear()
    {
        QMutexLocker locker(&mutex());
        messages().clear();
    }
    // The texts of the messages of that type that contain the text.
    QStringList find(QtMsgType type, const QString &text) const
    {
        QStringList out;
        for (const Message &m : all()) {
            if (m.first == type && m.second.contains(text))
                out << m.second;
        }
        return out;
    }
    // Every text that was logged, joined by line ends.
    QString text() const
    {
        QStringList out;
        for (const Message &m : all())
            out << m.second;
        return out.join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker locker(&mutex());
        messages().append(qMakePair(type, message));
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QList<Message> &messages()
    {
        static QList<Message> l;
        return l;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
};

#endif // MSGCAPTURE_H
