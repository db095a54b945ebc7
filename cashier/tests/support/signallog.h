#ifndef SIGNALLOG_H
#define SIGNALLOG_H

#include <QByteArray>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// Every signal an object emits (those of QObject aside), in the order they came, with their
// arguments. Connected directly, the way QSignalSpy connects, so the object's own thread
// records. Header-only, included as "support/signallog.h".
namespace ledgerlytest {

class SignalLog : public QObject
{
public:
    struct Event
    {
        QByteArray name;
        QVariantList args;
    };

    explicit SignalLog(QObject *source)
    {
        const QMetaObject *meta = source->metaObject();
        const int base = QObject::staticMetaObject.methodCount();
        for (int i = base; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            QMetaObject::connect(source, i, this, base + int(signals_.size()), Qt::DirectConnection,
                                 nullptr);
            signals_.append(method);
        }
    }

    int qt_metacall(QMetaObject::Call call, int id, void **argv) override
    {
        id = QObject::qt_metacall(call, id, argv);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        if (id < signals_.size()) {
            const QMetaMethod &method = signals_.at(id);
            Event event{method.name(), {}};
            for (int i = 0; i < method.parameterCount(); ++i)
                event.args.append(QVariant(method.parameterMetaType(i), argv[i + 1]));
            events.append(event);
            return -1;
        }
        return id - int(signals_.size());
    }

    // "name" or "name:arg" (a single argument as text), one entry a signal; optionally only
    // the signals named in the list.
    QStringList texts(const QStringList &only = QStringList()) const
    {
        QStringList out;
        for (const Event &event : events) {
            QString text = QString::fromLatin1(event.name);
            if (!only.isEmpty() && !only.contains(text))
                continue;
            if (event.args.size() == 1 && event.args.first().canConvert<QString>())
                text += QLatin1Char(':') + event.args.first().toString();
            out << text;
        }
        return out;
    }
    // The names alone, optionally only those in the list.
    QStringList names(const QStringList &only = QStringList()) const
    {
        QStringList out;
        for (const Event &event : events) {
            const QString name = QString::fromLatin1(event.name);
            if (only.isEmpty() || only.contains(name))
                out << name;
        }
        return out;
    }
    int count(const char *name) const
    {
        int n = 0;
        for (const Event &event : events)
            n += event.name == name ? 1 : 0;
        return n;
    }
    void clear() { events.clear(); }

    QList<Event> events;

private:
    QList<QMetaMethod> signals_;
};

} // namespace ledgerlytest

#endif // SIGNALLOG_H
