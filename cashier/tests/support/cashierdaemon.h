#ifndef CASHIERDAEMON_H
#define CASHIERDAEMON_H

#include "client/tests/support/clienttestsupport.h"
#include "data/cashier.h"
#include "data/incomingreg.h"
#include "handlers/loginhandler.h"
#include "tests/harness/daemonfixture.h"
#include "tests/harness/fakeservers.h"
#include "tests/testsupport.h"
#include "wrappers/sessionwrapper.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// The daemon of the cashier program's window tests: tolvadaemon against tolvaemu (both child
// processes of DaemonFixture) and the operator's, label-check and keys servers of tolvafakes,
// reached over loopback through quillon. Header-only, included as "support/cashierdaemon.h";
// register the test with tolva_use_cashier_daemon(<test>).
namespace ledgerlytest {

class CashierDaemon
{
public:
    // The "options" bits of the daemon's "api.cfg".
    static constexpr qint32 OPTION_HTTP = 0x01;
    static constexpr qint32 OPTION_UDP = 0x02;
    static constexpr int WAIT_MS = 60000;
    static constexpr int POLL_MS = 50;

    struct Options
    {
        // More cashiers of the register's table (su, id 20, is always there).
        QList<Cashier> cashiers;
        // A debug storage (versionType 0); the emulator's own is a production storage.
        bool debugStorage = false;
        // The daemon answers discovery datagrams too (fixed ports: RESOURCE_LOCK the test).
        bool discovery = false;
        // The seeds of DaemonFixture: a registered storage, and its shift open.
        bool fiscalised = false;
        bool cycleOpen = false;
        QStringList faults;
        std::function<void(EmuState &)> state;
    };

    CashierDaemon() = default;
    ~CashierDaemon() { stopFakes(); }
    CashierDaemon(const CashierDaemon &) = delete;
    CashierDaemon &operator=(const CashierDaemon &) = delete;

    DaemonFixture &fx() { return *fx_; }
    QString error() const { return error_; }

    // The fakes, the emulator and the daemon, and the daemon's address stored for the program.
    bool start() { return start(Options()); }
    bool start(const Options &options)
    {
        if (!startFakes())
            return false;
        DaemonFixture::Options o;
        o.fiscalised = options.fiscalised;
        o.cycleOpen = options.cycleOpen;
        o.faults = options.faults;
        o.apiOptions = OPTION_HTTP | (options.discovery ? OPTION_UDP : 0);
        const QList<Cashier> cashiers = options.cashiers;
        const bool debug = options.debugStorage;
        const auto hook = options.state;
        o.state = [cashiers, debug, hook](EmuState &state) {
            for (const Cashier &c : cashiers)
                state.cashiers.insert(c.id(), c.toCatalogRecord());
            if (debug)
                state.storage.versionType = 0;
            if (hook)
                hook(state);
        };
        fx_ = std::make_unique<DaemonFixture>();
        if (!fx_->prepare(o) || !fx_->start())
            return fail(fx_->error());
        clienttest::setAddress(QStringLiteral("127.0.0.1"), fx_->port());
        return true;
    }

    // The JSON answer of the last route called above (saveLoopbackOfd, registrate, openCycle,
    // closeCycle), e.g. its "document".
    QJsonObject lastAnswer() const { return lastAnswer_; }

    quint16 fakesPort(const QString &name) const { return fakes_.port(name); }

    // The emulator's state as its control channel gives it ("lastDocument", "phase", ...).
    QJsonObject emulatorState() const
    {
        return fx_->emulatorCommand({{QStringLiteral("cmd"), QStringLiteral("state")}})
            .value(QStringLiteral("state"))
            .toObject();
    }

    // The operator settings with every server on loopback, at the fakes' ports, saved as su.
    bool saveLoopbackOfd(const QJsonObject &overrides = QJsonObject())
    {
        QJsonObject ofd = fakes_.loopbackOfd(testsupport::sampleRegistration().ofdInn());
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            ofd.insert(it.key(), it.value());
        return okAnswer(fx_->post("/api350/v1/saveofdcfg.json", QJsonObject{{"ofd", ofd}}),
                        "saveofdcfg.json");
    }

    // The tests' sample registration with su as the registering cashier, the loopback
    // operator settings saved first. flags1290: the conditions of use (0x40 excisable goods,
    // 0x100 marked goods).
    bool registrate(quint32 flags1290 = 0)
    {
        if (!saveLoopbackOfd())
            return false;
        IncomingReg reg = testsupport::sampleRegistration();
        reg.setCashier(QStringLiteral("СИС. АДМИН"));
        if (flags1290)
            reg.setExtFlags(RegistrationFlags1290(flags1290));
        const QJsonObject body{{"document", QJsonObject::fromVariantMap(reg.toExternalMap())}};
        return okAnswer(fx_->post("/api350/v1/registrate.json", body), "registrate.json");
    }

    // The shift opened and closed as su, from outside the program.
    bool openCycle() { return okAnswer(fx_->get("/api350/v1/cycleopen.json"), "cycleopen.json"); }
    bool closeCycle()
    {
        return okAnswer(fx_->get("/api350/v1/cycleclose.json"), "cycleclose.json");
    }

    static Cashier makeCashier(int id, const QString &name, const QString &login,
                               const QString &password, int pin, quint32 permissions)
    {
        Cashier c;
        c.setId(id);
        c.setName(name);
        c.setLogin(login);
        c.setPassword(password);
        c.setPin(pin);
        c.setPermissions(Cashier::Permissions::fromInt(int(permissions)));
        return c;
    }

    // su logged in, in process, through the login dialog's handler: the session cashier is su.
    bool loginSu()
    {
        LoginHandler handler(nullptr);
        QSignalSpy done(&handler, &LoginHandler::loginned);
        QSignalSpy refused(&handler, &LoginHandler::error);
        handler.login(fx_->suLogin(), fx_->suPassword());
        const QDeadlineTimer deadline(WAIT_MS);
        while (done.isEmpty() && refused.isEmpty() && !deadline.hasExpired())
            done.wait(POLL_MS);
        if (!refused.isEmpty())
            return fail(QStringLiteral("su could not log in: ")
                        + refused.first().value(0).toString());
        if (done.isEmpty())
            return fail(QStringLiteral("su could not log in: no answer"));
        return SessionWrapper::cashier().isValid() || fail(QStringLiteral("no session cashier"));
    }

private:
    bool fail(const QString &text)
    {
        error_ = text;
        return false;
    }

    bool okAnswer(const DaemonFixture::Reply &reply, const char *route)
    {
        lastAnswer_ = reply.json();
        if (reply.status == 200 && reply.json().value(QStringLiteral("result")).toInt(-1) == 0)
            return true;
        return fail(QStringLiteral("%1: %2 %3")
                        .arg(QString::fromLatin1(route))
                        .arg(reply.status)
                        .arg(QString::fromUtf8(reply.body)));
    }

    bool startFakes()
    {
        return fakes_.start(QStringLiteral(TOLVAFAKES_PATH)) || fail(fakes_.error());
    }

    void stopFakes() { fakes_.stop(); }

    FakeServers fakes_;
    std::unique_ptr<DaemonFixture> fx_;
    QJsonObject lastAnswer_;
    QString error_;
};

} // namespace ledgerlytest

#endif // CASHIERDAEMON_H
