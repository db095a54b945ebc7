#ifndef HANDLERRECORDER_H
#define HANDLERRECORDER_H

#include "handlers/basecorehandler.h"

#include <QByteArray>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Recorders of the cashier program's request tests. Header-only, included as
// "support/handlerrecorder.h".
namespace ledgerlytest {

// A handler that keeps every (transaction, result) pair it handles, then handles it as usual.
template<typename Handler>
class Recording : public Handler
{
public:
    explicit Recording(QObject *parent = nullptr)
        : Handler(parent)
    {}

    void processResult(const CoreTransaction &transaction, const CoreApiResult &result) override
    {
        pairs << BaseCoreHandler::TaskResult(transaction, result);
        Handler::processResult(transaction, result);
    }

    QList<BaseCoreHandler::TaskResult> pairs;
};

// Every signal of an object in the order it came: "busy" and "idle" for showBusy, "error:" and
// the text for error, else the signal's name. A signal's map or text argument is kept under
// its name (the last one).
class HandlerEventLog : public QObject
{
    Q_OBJECT
public:
    explicit HandlerEventLog(QObject *source)
    {
        const QMetaObject *meta = source->metaObject();
        const QMetaObject *self = metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod signal = meta->method(i);
            if (signal.methodType() != QMetaMethod::Signal)
                continue;
            const char *slot = "any()";
            if (signal.name() == "showBusy")
                slot = "busy(bool)";
            else if (signal.parameterCount() == 1
                     && signal.parameterMetaType(0) == QMetaType::fromType<QString>())
                slot = "text(QString)";
            else if (signal.parameterCount() == 1
                     && signal.parameterMetaType(0) == QMetaType::fromType<QVariantMap>())
                slot = "map(QVariantMap)";
            connect(source, signal, this, self->method(self->indexOfSlot(slot)));
        }
    }

    int count(const QString &event) const { return int(events.count(event)); }
    QString joined() const { return events.join(QLatin1Char('|')); }
    void clear()
    {
        events.clear();
        maps.clear();
        texts.clear();
    }

    QStringList events;
    QHash<QString, QVariantMap> maps;
    QHash<QString, QString> texts;

private slots:
    void any() { events << name(); }
    void busy(bool on) { events << QString::fromLatin1(on ? "busy" : "idle"); }
    void text(const QString &value)
    {
        const QString signal = name();
        events << (signal == QLatin1String("error") ? QStringLiteral("error:") + value : signal);
        texts.insert(signal, value);
    }
    void map(const QVariantMap &value)
    {
        events << name();
        maps.insert(name(), value);
    }

private:
    QString name() const
    {
        return QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }
};

} // namespace ledgerlytest

#endif // HANDLERRECORDER_H
