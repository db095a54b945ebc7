#ifndef FRFIXTURE_H
#define FRFIXTURE_H

#include "fr/frwrapper.h"
#include "registeremulator.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

#include <memory>

// The register emulator behind a real pseudo-terminal and an FsWrapper opened on its link, for
// the tests of the register commands. Start it in init(), stop it in cleanup().
class FrFixture
{
public:
    using Entry = RegisterEmulator::JournalEntry;

    // Empty on success, else what failed.
    QString start(const QString &dir)
    {
        const QString link = QDir(dir).filePath(QStringLiteral("ttyFR0"));
        emu = std::make_unique<RegisterEmulator>();
        QString error;
        if (!emu->startThread(link, &error))
            return error;
        fr = std::make_unique<FsWrapper>();
        if (!fr->open(link))
            return QStringLiteral("cannot open %1").arg(link);
        return QString();
    }

    void stop()
    {
        fr.reset();
        emu.reset();
    }

    // The requests of one command the register received, in order.
    static QList<QByteArray> requests(const QList<Entry> &journal, quint16 code)
    {
        QList<QByteArray> out;
        for (const Entry &e : journal) {
            if (e.direction == QLatin1String("in") && e.kind == QLatin1String("frame")
                && e.code == code)
                out << e.data;
        }
        return out;
    }

    QList<QByteArray> requests(quint16 code) const { return requests(emu->journal(), code); }

    // Scripts one reply of a command.
    void script(quint16 code, quint16 result, const QByteArray &data = QByteArray())
    {
        RegisterEmulator::Scripted reply;
        reply.result = result;
        reply.data = data;
        emu->setScripted(code, reply);
    }

    std::unique_ptr<RegisterEmulator> emu;
    std::unique_ptr<FsWrapper> fr;
};

#endif // FRFIXTURE_H
