#ifndef WORKERHARNESS_H
#define WORKERHARNESS_H

#include "cfg/coreconfigdb.h"
#include "cfg/coreconfigstore.h"
#include "data/cashier.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "data/ofdsettings.h"
#include "print/textprinterdocument.h"
#include "processing/docwatcherhost.h"
#include "processing/internalobjectsorage.h"
#include "processing/ofdworker.h"
#include "processing/oismworker.h"
#include "processing/printdocwatcher.h"
#include "processing/processingqueue.h"
#include "tests/frfixture.h"
#include "tests/harness/harnessworker.h"
#include "tests/harness/logcapture.h"
#include "tests/harness/silentpty.h"
#include "tests/sqltestsupport.h"
#include "tests/testsupport.h"
#include "utils/abstractworkerthread.h"
#include "utils/appdirectories.h"
#include "utils/watcherdb.h"

#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

// The register worker on its own thread against the register emulator on a pseudo-terminal, as
// the daemon runs it, for the tests of the register thread:
// - a data location of its own (with "core.conf") in a temporary folder, set for the process
//   while the harness lives;
// - the emulator, and silent pseudo-terminals that the port search meets before it;
// - requests run through the process-wide queue as a caller of the service API runs them;
// - the log, the emulator's journal and the files of the data location for the checks.
// Make it in init() and drop it in cleanup(); one at a time.
//
//     WorkerHarness h;
//     QVERIFY2(h.prepare(), qPrintable(h.error()));
//     h.setCashiers({WorkerHarness::cashier(1, "anna", "Pw1", 1234, Cashier::Reports)});
//     QVERIFY(h.startWorker());
//     const CoreApiResult r = h.run(WorkerHarness::request(0x2003));
//
// With startWorker(WorkerHarness::WithExchange) the operator's and the marking service's
// exchange workers run too, each on its own thread, woken by the register worker's sendToOfd.
class WorkerHarness
{
public:
    // How long one request may take before the test gives up on it; not a measure of speed.
    static constexpr int REQUEST_TIMEOUT_MS = 120000;
    // Where the serial number sits in the model record: after the 2-byte model and the 4-byte
    // service model.
    static constexpr int MODEL_SERIAL_OFFSET = 6;
    static constexpr int MODEL_SERIAL_SIZE = 20;

    // Which workers startWorker starts besides the register worker.
    enum Workers {
        RegisterOnly,
        // Also the exchange workers of the operator and of the marking service.
        WithExchange
    };

    WorkerHarness()
        : oldDataHome_(qgetenv("XDG_DATA_HOME")),
          oldConfigHome_(qgetenv("XDG_CONFIG_HOME"))
    {}

    ~WorkerHarness()
    {
        stopWorker();
        fx_.stop();
        silent_.clear();
        qputenv("XDG_DATA_HOME", oldDataHome_);
        qputenv("XDG_CONFIG_HOME", oldConfigHome_);
        resetSharedState();
    }

    WorkerHarness(const WorkerHarness &) = delete;
    WorkerHarness &operator=(const WorkerHarness &) = delete;

    // The data location, the watcher database, the emulator and the silent ports. False with
    // error() on failure.
    bool prepare(int silentPorts = 1)
    {
        testsupport::useCLocale();
        if (!dir_.isValid())
            return fail(QStringLiteral("no temporary folder"));
        qputenv("XDG_DATA_HOME", QDir(dir_.path()).filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(dir_.path()).filePath(QStringLiteral("config")).toUtf8());
        resetSharedState();
        AppDirectories dirs;
        if (!WhatcherDbDbInitializer::initializeDatabase())
            return fail(QStringLiteral("the watcher database did not initialise"));

        const QString portsDir = QDir(dir_.path()).filePath(QStringLiteral("ports"));
        QDir().mkpath(portsDir);
        for (int i = 0; i < silentPorts; ++i) {
            auto pty = std::make_unique<SilentPty>();
            const QString link = QDir(portsDir).filePath(QStringLiteral("ttySILENT%1").arg(i));
            if (!pty->open(link))
                return fail(QStringLiteral("cannot open the silent port %1").arg(link));
            silent_.push_back(std::move(pty));
        }
        const QString fault = fx_.start(portsDir);
        if (!fault.isEmpty())
            return fail(fault);
        setModelSerial(testsupport::sampleRegistration().serial());
        return true;
    }

    // The register's own serial number (in its model record, 0x131). prepare() gives it the
    // serial of the sample registration, so that registerStorage() registers this register.
    void setModelSerial(const QString &serial)
    {
        EmuDevice device = fx_.emu->device();
        QByteArray field = serial.toLatin1().left(MODEL_SERIAL_SIZE);
        field.append(QByteArray(MODEL_SERIAL_SIZE - field.size(), '\0'));
        device.model.replace(MODEL_SERIAL_OFFSET, MODEL_SERIAL_SIZE, field);
        fx_.emu->setDevice(device);
    }

    // Registers the storage with the sample registration in the given work mode (offline is
    // bit 1), through the fixture's own link, before the worker starts.
    bool registerStorage(quint8 mode = 0)
    {
        const fs::RepCode code =
            fx_.registerStorage(QDateTime::currentDateTime(), 0, mode, std::nullopt);
        if (code != fs::REP_OK)
            return fail(QStringLiteral("registration failed: 0x%1").arg(code, 0, 16));
        return true;
    }

    // Registers the storage and opens shift 1.
    bool registerAndOpenCycle()
    {
        const fs::RepCode code = fx_.registerAndOpenCycle(QDateTime::currentDateTime());
        if (code != fs::REP_OK)
            return fail(QStringLiteral("registration or shift failed: 0x%1").arg(code, 0, 16));
        return true;
    }

    QString error() const { return error_; }

    // The emulator; its state and device may be changed between requests.
    RegisterEmulator &emu() { return *fx_.emu; }
    // The register fixture, with a link of its own for setting the storage up before the
    // worker starts (startWorker closes that link).
    FrFixture &fixture() { return fx_; }
    QString emulatorPort() const { return fx_.emu->linkPath(); }
    QString silentPort(int i) const { return silent_.at(size_t(i))->linkPath(); }
    // What the worker wrote to a silent port since the last call.
    QByteArray drainSilent(int i) { return silent_.at(size_t(i))->drain(); }

    // The ports the search lists: the silent ones, then the emulator's.
    QStringList listedPorts() const
    {
        QStringList ports;
        for (const auto &pty : silent_)
            ports << pty->linkPath();
        ports << fx_.emu->linkPath();
        return ports;
    }
    // How often a port search asked for the list.
    int portListings() const { return listings_->load(); }

    // A cashier record as the register's table keeps it.
    static Cashier cashier(int id, const QString &login, const QString &password, int pin,
                           Cashier::Permissions permissions)
    {
        Cashier c;
        c.setId(id);
        c.setLogin(login);
        c.setName(QStringLiteral("Кассир ") + login);
        c.setPassword(password);
        c.setPin(pin);
        c.setPermissions(permissions);
        return c;
    }

    // Puts the cashiers into the register's cashier table, each at its id; the worker reads
    // them when it starts.
    void setCashiers(const QList<Cashier> &cashiers)
    {
        EmuDevice device = fx_.emu->device();
        QList<QByteArray> &table = device.catalogues[1];
        for (const Cashier &c : cashiers) {
            if (c.id() >= 1 && c.id() <= table.size())
                table[c.id() - 1] = c.toCatalogRecord();
        }
        fx_.emu->setDevice(device);
    }

    // Writes the register's port to "core.conf" as an earlier run would have.
    void setConfiguredPort(const QString &port)
    {
        CoreConfigStore store;
        store.setDefaultFrPortName(port);
    }

    QString coreConfPath() const { return CoreConfigStore::filePath(); }

    // Points the operator settings at a server on 127.0.0.1 at the port, in the configuration
    // database that the worker loads them from when it starts.
    bool setOfdServer(quint16 port)
    {
        if (!CoreConfigDBDbInitializer::initializeDatabase())
            return fail(QStringLiteral("the configuration database did not initialise"));
        OfdSettings settings;
        settings.setInn(testsupport::sampleRegistration().ofdInn());
        settings.setAddress(QStringLiteral("127.0.0.1"));
        settings.setPort(port);
        CoreConfigDB db;
        if (!db.saveCurrentOfd(settings, true))
            return fail(QStringLiteral("the operator settings were not saved"));
        return true;
    }

    // The port name that "core.conf" holds, read from the file itself.
    QString configuredPort() const
    {
        QSettings file(coreConfPath(), QSettings::IniFormat);
        return file.value(QStringLiteral("CORE/defaultFrPortName")).toString();
    }

    // Starts the worker on its own thread as the daemon root does; with WithExchange also the
    // exchange workers, each on its own thread, their send slots woken by sendToOfd.
    bool startWorker(Workers workers = RegisterOnly)
    {
        if (thread_)
            return false;
        if (fx_.fr)
            fx_.fr->close();
        const QStringList ports = listedPorts();
        std::shared_ptr<std::atomic<int>> listings = listings_;
        worker_ = new HarnessWorker([ports, listings]() {
            ++*listings;
            return ports;
        });
        QObject::connect(
            worker_, &FrWorkingThread::sendToOfd, &relay_, [this]() { ++sendToOfdCount_; },
            Qt::QueuedConnection);
        if (workers == WithExchange) {
            auto *ofd = new OfdWorker;
            QObject::connect(worker_, &FrWorkingThread::sendToOfd, ofd, &OfdWorker::send,
                             Qt::QueuedConnection);
            auto *oism = new OismWorker;
            QObject::connect(worker_, &FrWorkingThread::sendToOfd, oism, &OismWorker::send,
                             Qt::QueuedConnection);
            exchangeThreads_.push_back(std::make_unique<AbstractWorkerThread>(ofd));
            exchangeThreads_.push_back(std::make_unique<AbstractWorkerThread>(oism));
        }
        thread_ = std::make_unique<AbstractWorkerThread>(worker_);
        thread_->start();
        for (const auto &thread : exchangeThreads_)
            thread->start();
        return true;
    }

    // Ends the workers' threads, the exchange workers' first while the register worker still
    // answers them; each worker stops and is deleted on its thread.
    void stopWorker()
    {
        for (const auto &thread : exchangeThreads_)
            thread->quit();
        for (const auto &thread : exchangeThreads_)
            thread->wait();
        exchangeThreads_.clear();
        if (!thread_)
            return;
        thread_->quit();
        thread_->wait();
        thread_.reset();
        worker_.clear();
    }

    // A request as a client of the service API sends it.
    static CoreTransaction request(quint32 operation, const QVariantMap &params = QVariantMap(),
                                   const QString &login = QString(),
                                   const QString &password = QString())
    {
        CoreTransaction tr;
        tr.setOperation(CoreApiConst::RemoteCommand(operation));
        tr.setParams(params);
        tr.setCashierLogin(login);
        tr.setCashierPassword(password);
        return tr;
    }

    // Runs the request through the queue and waits for its answer: appended with a callback,
    // waited for in a local event loop, taken back. A request without a uid gets one. An
    // answer that does not come within the time-out gives 511 and sets timedOut().
    CoreApiResult run(const CoreTransaction &given, int timeoutMs = REQUEST_TIMEOUT_MS)
    {
        CoreTransaction tr = given;
        if (tr.uid().isEmpty())
            tr.genUid();
        const QString uid = tr.uid();
        ProcessingQueue queue;
        QEventLoop loop;
        waitingUid_ = uid;
        waiting_ = &loop;
        QObject *relay = &relay_;
        const bool appended = queue.append(tr, [this, relay, uid]() {
            // Runs on the register thread; the loop is left on this one.
            QMetaObject::invokeMethod(
                relay,
                [this, uid]() {
                    if (waiting_ && waitingUid_ == uid)
                        waiting_->quit();
                },
                Qt::QueuedConnection);
        });
        if (!appended) {
            waiting_ = nullptr;
            return ProcessingQueue::duplicateUidResult(uid);
        }
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (!queue.hasResult(uid))
            loop.exec();
        waiting_ = nullptr;
        bool found = false;
        const CoreApiResult result = queue.takeResult(uid, &found);
        if (!found)
            timedOut_ = true;
        return result;
    }

    bool timedOut() const { return timedOut_; }
    int sendToOfdCount() const { return sendToOfdCount_; }

    LogCapture &log() { return log_; }

    // Records a document of the operation in the print watcher's database as the register
    // thread leaves it once the storage took it and its answer is known (state 2), and with
    // finished also as done (state 4). The answer is the outgoing map.
    bool recordDocument(const QString &externalId, quint32 operation, qint32 docNumber,
                        const QVariantMap &outgoing, bool finished)
    {
        FsWrapper unused;
        NoArchive host;
        PrintDocWatcher watcher(&unused, &host);
        CoreTransaction tr = request(operation);
        tr.genUid();
        tr.setExternalId(externalId);
        bool ok = watcher.initDocument(tr, docNumber) && watcher.startFs(externalId)
                  && watcher.update(externalId, docNumber, outgoing, TextPrinterDocument());
        if (ok && finished)
            ok = watcher.finalize(externalId, CoreApiConst::Ok);
        return ok;
    }

    // The state of the watcher's record of an external id; -1 when there is none.
    int recordState(const QString &externalId) const
    {
        testsupport::RawDb db(WhatcherDb::filePath());
        QSqlQuery query(db.db());
        query.prepare(QStringLiteral("select status from docs where externalId = ?"));
        query.addBindValue(externalId);
        if (!query.exec() || !query.next())
            return -1;
        return query.value(0).toInt();
    }

    // The frames the emulator received, and of one command.
    QList<quint16> requestCodes() const { return fx_.codes(); }
    QList<QByteArray> requests(quint16 code) const { return fx_.requests(code); }
    void clearJournal() { fx_.emu->clearJournal(); }

private:
    // The print watcher's host for records made by the test: nothing is archived.
    class NoArchive : public DocWatcherHost
    {
    public:
        RegData watcherRegData() const override { return testsupport::sampleRegistration(); }
        bool saveWatchedDocument(BaseDoc &, const QString &, const QString &) override
        {
            return true;
        }
        bool isWatchedDocumentArchived(quint32, const QString &, const QString &) override
        {
            return true;
        }
    };

    bool fail(const QString &text)
    {
        error_ = text;
        return false;
    }

    // The process-wide cache outlives a worker: each harness starts from an empty one.
    static void resetSharedState()
    {
        InternalObjectSorage::clearCashiers();
        InternalObjectSorage::resetModelData();
        InternalObjectSorage::resetDeviceStatus();
        InternalObjectSorage::resetRegData();
        InternalObjectSorage::setFsFullStatus(FsFullStatus());
        InternalObjectSorage::resetOfdSettings();
        InternalObjectSorage::resetPrinterStatus();
    }

    QTemporaryDir dir_;
    QByteArray oldDataHome_;
    QByteArray oldConfigHome_;
    QString error_;
    LogCapture log_;
    std::vector<std::unique_ptr<SilentPty>> silent_;
    FrFixture fx_;
    std::shared_ptr<std::atomic<int>> listings_ = std::make_shared<std::atomic<int>>(0);
    QPointer<HarnessWorker> worker_;
    std::unique_ptr<AbstractWorkerThread> thread_;
    std::vector<std::unique_ptr<AbstractWorkerThread>> exchangeThreads_;
    // Lives on the test's thread: what the register thread posts to the test arrives here.
    QObject relay_;
    QEventLoop *waiting_ = nullptr;
    QString waitingUid_;
    bool timedOut_ = false;
    int sendToOfdCount_ = 0;
};

#endif // WORKERHARNESS_H
