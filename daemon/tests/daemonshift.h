#ifndef DAEMONSHIFT_H
#define DAEMONSHIFT_H

// The daemon of DaemonFixture on a register with an open shift, its operator settings on a
// fake server, and the readers of what the emulator signed and the daemon archived: shared by
// the whole-program receipt tests.
#include "cfg/coreconfigdb.h"
#include "data/cashstatusdata.h"
#include "data/ofdsettings.h"
#include "fakeofdserver.h"
#include "tests/harness/daemonfixture.h"
#include "tests/shiftreceiptroutes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <QDeadlineTimer>
#include <QSettings>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>

namespace daemonshift {

inline QJsonObject receiptBody()
{
    return {{"document", QJsonObject::fromVariantMap(testsupport::sampleReceiptDocument())}};
}

// The emulator's state as its control channel gives it.
inline QJsonObject emulatorState(const DaemonFixture &fx)
{
    return fx.emulatorCommand({{"cmd", "state"}}).value("state").toObject();
}

inline quint32 lastDocument(const DaemonFixture &fx)
{
    return quint32(emulatorState(fx).value("lastDocument").toDouble());
}

// The register's drawer as the emulator keeps it.
inline CashStatusData drawerOf(const DaemonFixture &fx)
{
    CashStatusData drawer;
    drawer.parseFsData(
        QByteArray::fromHex(emulatorState(fx).value("drawer").toString().toLatin1()));
    return drawer;
}

// The documents the emulator's storage signed.
inline QJsonArray signedDocuments(const DaemonFixture &fx)
{
    return emulatorState(fx).value("archive").toObject().value("documents").toArray();
}

// The document of the emulator's archive; empty when it has no such document.
inline QJsonObject archivedDocument(const DaemonFixture &fx, quint32 number)
{
    for (const QJsonValue &value : signedDocuments(fx)) {
        if (quint32(value.toObject().value("number").toDouble()) == number)
            return value.toObject();
    }
    return QJsonObject();
}

// The fiscal sign the emulator gave the document; 0 when it has no such document.
inline quint32 fiscalSignOf(const DaemonFixture &fx, quint32 number)
{
    return quint32(archivedDocument(fx, number).value("fiscalSign").toDouble());
}

// Points the operator settings at the server on 127.0.0.1 in the daemon's configuration
// database, where the daemon loads them from when it starts.
inline bool saveOfdSettings(DaemonFixture &fx, quint16 port)
{
    return fx.inDataLocation([port]() {
        if (!CoreConfigDBDbInitializer::initializeDatabase())
            return false;
        OfdSettings settings;
        settings.setInn(testsupport::sampleRegistration().ofdInn());
        settings.setAddress(QStringLiteral("127.0.0.1"));
        settings.setPort(port);
        CoreConfigDB db;
        return db.saveCurrentOfd(settings, true);
    });
}

// A register registered with its shift 1 open and nothing left for the operator, the operator
// settings pointing at the server.
inline DaemonFixture::Options openShift(quint16 ofdPort)
{
    DaemonFixture::Options options;
    options.fiscalised = true;
    options.cycleOpen = true;
    options.state = [](EmuState &state) {
        // The shift status (0x10) tells the shift just opened.
        state.storage.cycleNumber = 1;
        state.storage.ofdQueue.clear();
    };
    options.beforeStart = [ofdPort](DaemonFixture &fx) { return saveOfdSettings(fx, ofdPort); };
    return options;
}

inline QString registrationNumber()
{
    return testsupport::sampleRegistration().regNumber();
}

// The number of the daemon's archived documents that satisfy the condition; -1 when the
// archive cannot be read.
inline qint64 archiveCount(DaemonFixture &fx, const QString &where)
{
    const QList<QVariantList> rows =
        fx.sqlRows(registrationNumber() + QStringLiteral(".db"),
                   QStringLiteral("select count(*) from documents where ") + where);
    return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong();
}

// The state of the print watcher's row of the external id; -1 when there is none.
inline int watcherState(DaemonFixture &fx, const QString &externalId)
{
    const QList<QVariantList> rows = fx.sqlRows(
        QStringLiteral("w_4.db"),
        QStringLiteral("select status from docs where externalId = '%1'").arg(externalId));
    return rows.isEmpty() ? -1 : rows.first().value(0).toInt();
}

// The fake operator server and the daemon on an open shift that reports to it, started once
// for a test's cases.
struct ShiftDaemon
{
    std::unique_ptr<FakeOfdServer> ofd;
    std::unique_ptr<DaemonFixture> fx;

    // Starts both, the daemon with the variables given ("NAME=value") in its environment; the
    // error, empty when they run.
    QString start(const QStringList &daemonEnvironment = {})
    {
        testsupport::useCLocale();
        ofd = std::make_unique<FakeOfdServer>();
        QString error;
        if (!ofd->start(&error))
            return error;
        fx = std::make_unique<DaemonFixture>();
        DaemonFixture::Options options = openShift(ofd->port());
        options.daemonEnvironment = daemonEnvironment;
        if (!fx->prepare(options) || !fx->start())
            return fx->error();
        return QString();
    }
    void stop()
    {
        fx.reset();
        ofd.reset();
    }
};

inline QByteArray receiptPath(const QString &id, bool raw)
{
    return "/api350/v1/receipt.json?externalid=" + id.toLatin1() + (raw ? "&raw=1" : "");
}

// Journal lines of the close arriving, and of a reply the emulator held (first-byte-delay).
inline const QString CLOSE_RECEIVED = QStringLiteral(" in frame code=0x0016 ");
inline const QString HELD_REPLY = QStringLiteral("fault=first-byte-delay");

inline int journalCount(const DaemonFixture &fx, const QString &text)
{
    return int(fx.journal().filter(text).size());
}

// Waits, reading the journal every few ms, until it holds more lines with the text than
// before; false when the request given ended first (a line fault may end a receipt before its
// close), or at the safety limit.
inline bool waitJournalGrows(const DaemonFixture &fx, const QString &text, int before,
                             const std::future<QList<DaemonFixture::Reply>> *pending = nullptr)
{
    constexpr int FAST_POLL_MS = 2;
    const QDeadlineTimer deadline(DaemonFixture::START_TIMEOUT_MS);
    while (journalCount(fx, text) <= before) {
        if (deadline.hasExpired()
            || (pending
                && pending->wait_for(std::chrono::milliseconds(0)) == std::future_status::ready))
            return false;
        QThread::msleep(FAST_POLL_MS);
    }
    return true;
}

// The register's port in the daemon's core configuration.
inline QString configuredPort(const DaemonFixture &fx)
{
    QSettings core(fx.dataDir() + QStringLiteral("/cfg/core.conf"), QSettings::IniFormat);
    return core.value(QStringLiteral("CORE/defaultFrPortName")).toString();
}

} // namespace daemonshift

#endif // DAEMONSHIFT_H
