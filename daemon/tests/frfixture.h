#ifndef FRFIXTURE_H
#define FRFIXTURE_H

#include "data/regnumber.h"
#include "fr/frwrapper.h"
#include "registeremulator.h"
#include "tests/testsupport.h"
#include "utils/inn.h"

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

    // A frame the register received.
    static bool isRequest(const Entry &e)
    {
        return e.direction == QLatin1String("in") && e.kind == QLatin1String("frame");
    }

    // The requests of one command the register received, in order.
    static QList<QByteArray> requests(const QList<Entry> &journal, quint16 code)
    {
        QList<QByteArray> out;
        for (const Entry &e : journal) {
            if (isRequest(e) && e.code == code)
                out << e.data;
        }
        return out;
    }

    // The codes of the requests the register received, in order.
    QList<quint16> codes() const
    {
        QList<quint16> out;
        for (const Entry &e : emu->journal()) {
            if (isRequest(e))
                out << e.code;
        }
        return out;
    }

    QList<QByteArray> requests(quint16 code) const { return requests(emu->journal(), code); }

    // Scripts one reply of a command, after skip requests of it answered as usual.
    void script(quint16 code, quint16 result, const QByteArray &data = QByteArray(), int skip = 0)
    {
        RegisterEmulator::Scripted reply;
        reply.result = result;
        reply.data = data;
        reply.skip = skip;
        emu->setScripted(code, reply);
    }

    // The records a registration of the sample registration sends.
    static Tlv::Stlv registrationRecords(const RegData &reg)
    {
        return {Tlv::fromString(1009, reg.address()),   Tlv::fromString(1187, reg.place()),
                Tlv::fromString(1048, reg.ownerName()), Tlv::fromString(1046, reg.ofdName()),
                Tlv::fromString(1060, reg.ftsSite()),   Tlv::fromString(1117, reg.email())};
    }

    // Registers the storage with the sample registration (kind 0) or re-registers it, with the
    // given work mode; the first failing step's result.
    fs::RepCode registerStorage(const QDateTime &dt, quint8 kind = 0, quint8 mode = 0,
                                const std::optional<quint32> &reasons = std::nullopt,
                                const RegData &reg = testsupport::sampleRegistration())
    {
        fs::RepCode code = fr->registrationStart(kind, 4, false);
        if (code == fs::REP_OK)
            code = fr->sendDocumentStlv(registrationRecords(reg));
        qint32 number = 0;
        quint32 sign = 0;
        if (code == fs::REP_OK)
            code = fr->registrationCommit(
                dt, Inn(reg.ownerInn()), RegNumber(reg.regNumber(), reg.serial(), reg.ownerInn()),
                reg.taxes(), mode, 0, Inn(reg.ofdInn()), number, sign, reasons);
        return code;
    }

    // The sample registration (or the one given), then shift 1 opened.
    fs::RepCode registerAndOpenCycle(const QDateTime &dt,
                                     const RegData &reg = testsupport::sampleRegistration())
    {
        fs::RepCode code = registerStorage(dt, 0, 0, std::nullopt, reg);
        if (code == fs::REP_OK)
            code = fr->cycleOpenStart(dt, false);
        quint16 cycle = 0;
        qint32 number = 0;
        quint32 sign = 0;
        if (code == fs::REP_OK)
            code = fr->cycleOpenCommit(cycle, number, sign);
        return code;
    }

    // Closes the open shift; the first failing step's result. The shift's and the report's
    // numbers go to closed and number when given.
    fs::RepCode closeCycle(const QDateTime &dt, quint16 *closed = nullptr, qint32 *number = nullptr)
    {
        fs::RepCode code = fr->cycleCloseStart(dt, false);
        quint16 cycle = 0;
        qint32 document = 0;
        quint32 sign = 0;
        quint32 flags = 0;
        if (code == fs::REP_OK)
            code = fr->cycleCloseCommit(cycle, document, sign, flags);
        if (closed)
            *closed = cycle;
        if (number)
            *number = document;
        return code;
    }

    // A receipt of one record (item name 1030) for the total, in the open shift.
    struct MadeReceipt
    {
        quint16 receiptNumber = 0;
        qint32 number = 0;
        quint32 sign = 0;
    };
    fs::RepCode makeReceipt(const QDateTime &dt, const FixNumber &total, MadeReceipt &made)
    {
        fs::RepCode code = fr->receiptStart(dt, false, false);
        if (code == fs::REP_OK)
            code = fr->sendDocumentStlv({Tlv::fromString(1030, QStringLiteral("Хлеб"))});
        if (code == fs::REP_OK)
            code = fr->receiptCommit(dt, 1, total, made.receiptNumber, made.number, made.sign);
        return code;
    }

    std::unique_ptr<RegisterEmulator> emu;
    std::unique_ptr<FsWrapper> fr;
};

#endif // FRFIXTURE_H
