/*
 * Runs the daemon's process from start to stop: it builds the application, takes the HTTP and UDP
 * ports, starts the register, OFD and OISM workers in threads of their own, and takes them down
 * again. The workers are joined by queued signals, and one sendToOfd from the register worker
 * reaches both of the others. A stop has two stages inside the event loop, beginStop and
 * finishStop, and shutdown follows once the loop has ended. The HTTP server and the UDP socket can
 * each be taken again from a newly loaded configuration.
 */
#include "tolvadaemonroot.h"

#include "cashboxserviceapi.h"
#include "cfg/apiconfigstore.h"
#include "cfg/coreconfigdb.h"
#include "discoverythrottle.h"
#include "processing/frworkingthread.h"
#include "processing/internalobjectsorage.h"
#include "processing/ofdworker.h"
#include "processing/oismworker.h"
#include "processing/processingqueue.h"
#include "utils/abstractworkerthread.h"
#include "utils/appdirectories.h"
#include "utils/localizationmanager.h"
#include "utils/loggermanager.h"
#include "utils/logsafe.h"
#include "utils/quitonsignal.h"
#include "utils/startoptions.h"
#include "utils/udpportbind.h"
#include "utils/watcherdb.h"
#include "workers/basehttpworker.h"
#include "workers/httpconnectionguard.h"
#include "workers/httpworkersfactory.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTimer>
#include <QTimerEvent>
#include <QTranslator>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>

namespace {

// Compared with the start of a datagram that has been lower-cased, so this text must itself stay
// in lower case or no request would match.
const QString DISCOVERY_REQUEST = QStringLiteral("searchcashbox350");
const QString KEY_AUTOCONF = QStringLiteral("cashbox350autoconf");
const QString KEY_HTTP = QStringLiteral("http");

} // namespace

const QString TolvaDaemonRoot::ORGANIZATION_DOMAIN = QStringLiteral("kelvo.invalid");

TolvaDaemonRoot::TolvaDaemonRoot(int &argc, char **argv)
    : QObject(nullptr),
      argc_(argc),
      argv_(argv)
{}

TolvaDaemonRoot::~TolvaDaemonRoot() = default;

// Returns the event loop's exit code, or -1 when init fails and the loop never runs. The inner
// scope destroys the root before the return; shutdown runs on both ways, after quitOnSignal, whose
// handler refers to the root, is gone.
int TolvaDaemonRoot::run(int &argc, char **argv)
{
    LocalizationManager::addLocalisation(QStringLiteral("tolvadaemon"));
    int result = -1;
    {
        TolvaDaemonRoot root(argc, argv);
        if (root.init()) {
            QuitOnSignal quitOnSignal(nullptr, [&root]() { root.beginStop(); });
            // The timer fires only once exec() is running. startAfterExec may have to end the
            // process through QCoreApplication::exit, which does nothing while no event loop runs.
            QTimer::singleShot(START_DELAY_MS, &root, SLOT(startAfterExec()));
            result = QGuiApplication::exec();
        }
        root.shutdown();
    }
    return result;
}

bool TolvaDaemonRoot::init()
{
    LoggerManager::setDebugOuts(LoggerManager::DebugOutFile);
    LoggerManager::setKeepLogHandlers(true);
    // Their results are not looked at: the daemon starts with what it has.
    WhatcherDbDbInitializer::initializeDatabase();
    CoreConfigDBDbInitializer::initializeDatabase();
    const bool created = createApplication();
    if (!created)
        return false;
    AppDirectories dirs;
    LoggerManager::initLog(dirs.logsPath(), 7, true, QtDebugMsg);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    setUpLocale();
    return created;
}

bool TolvaDaemonRoot::createApplication()
{
    new QGuiApplication(argc_, argv_);
    QCoreApplication::setApplicationName(QStringLiteral("tolvadaemon"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvo"));
    QCoreApplication::setOrganizationDomain(ORGANIZATION_DOMAIN);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    return true;
}

void TolvaDaemonRoot::setUpLocale()
{
    setUpLocale(QLocale::system());
}

// Qt asks the translator installed last first, so "qt" and "qtbase" are put at the front of the
// list and the daemon's own texts win over Qt's. For the locale ru_RU and the name tolvadaemon the
// files tried include tolvadaemon_ru_RU.qm and then tolvadaemon_ru.qm; a name without a file is
// passed over.
void TolvaDaemonRoot::setUpLocale(const QLocale &locale)
{
    QStringList names = LocalizationManager::localisations();
    names.prepend(QStringLiteral("qtbase"));
    names.prepend(QStringLiteral("qt"));
    QLocale::setDefault(locale);
    const QString folder = AppDirectories().translations();
    for (const QString &name : names) {
        auto *translator = new QTranslator(this);
        if (translator->load(locale, name, QStringLiteral("_"), folder, QStringLiteral(".qm")))
            QCoreApplication::installTranslator(translator);
    }
}

// Starts only what is not there, so a further call brings back a worker whose thread has ended and
// leaves the others alone. Only when nothing was running does an HTTP failure end the process;
// later the workers go on without it.
void TolvaDaemonRoot::startAfterExec()
{
    // At the start the HTTP address is taken first: a daemon that cannot serve its API says
    // why and ends before it touches the register, with a status of its own.
    const bool starting = !frThread_ && !ofdThread_ && !oismThread_ && !httpServer_;
    QString error;
    if (!takeHttp(&error) && starting) {
        std::fprintf(stderr, "tolvadaemon: %s\n", error.toLocal8Bit().constData());
        std::fflush(stderr);
        QCoreApplication::exit(startoptions::EXIT_HTTP_UNAVAILABLE);
        return;
    }
    // The thread object deletes itself once finished, which sets the QPointer back to null and so
    // marks the worker as absent. The worker's signals are connected before this is called, so
    // none sent early in its run is lost.
    const auto startWorker = [this](QPointer<QThread> &thread, AbstractWorker *worker) {
        auto *workerThread = new AbstractWorkerThread(worker, this);
        connect(workerThread, &QThread::finished, workerThread, &QObject::deleteLater);
        thread = workerThread;
        workerThread->start();
    };
    if (!frThread_) {
        auto *worker = new FrWorkingThread;
        connect(worker, &FrWorkingThread::sendToOfd, this, &TolvaDaemonRoot::sendToOfd,
                Qt::QueuedConnection);
        connect(this, &TolvaDaemonRoot::quitRegisterAfterTask, worker,
                &FrWorkingThread::quitAfterTask, Qt::QueuedConnection);
        startWorker(frThread_, worker);
    }
    if (!ofdThread_) {
        auto *worker = new OfdWorker;
        connect(this, &TolvaDaemonRoot::sendToOfd, worker, &OfdWorker::send, Qt::QueuedConnection);
        startWorker(ofdThread_, worker);
    }
    if (!oismThread_) {
        auto *worker = new OismWorker;
        connect(this, &TolvaDaemonRoot::sendToOfd, worker, &OismWorker::send, Qt::QueuedConnection);
        startWorker(oismThread_, worker);
    }
    startUdp();
}

// Reached from a termination signal; a second signal changes nothing. New requests are refused
// before the register thread is told to end, so that the queue finishStop empties is not being
// filled meanwhile.
void TolvaDaemonRoot::beginStop()
{
    if (stopping_)
        return;
    stopping_ = true;
    qWarning().noquote() << "STOPPING: no more requests taken";
    CashboxServiceApi::refuseRequests();
    if (!frThread_) {
        finishStop();
        return;
    }
    // The register thread ends its event loop once the request it is on has been answered;
    // the main loop goes on meanwhile, so that the answer reaches its client. The worker
    // itself ends it: an exit of the thread now would end the nested event loops of the
    // command under way (a marking check, a keys update) at once.
    connect(frThread_.data(), &QThread::finished, this, &TolvaDaemonRoot::finishStop,
            Qt::QueuedConnection);
    // A thread that has finished already sends no finished any more.
    if (frThread_->isFinished()) {
        // Connecting before this check leaves no gap: a thread that ends in between has either
        // signalled the connection or is seen as finished here. Both may happen, and stopFinished_
        // then lets finishStop do its work once.
        finishStop();
        return;
    }
    // The upper limit of the wait: a register command that takes longer than REGISTER_STOP_MS no
    // longer holds up the stop, and stopThread deals with the thread afterwards.
    QTimer::singleShot(REGISTER_STOP_MS, this, &TolvaDaemonRoot::finishStop);
    emit quitRegisterAfterTask();
}

void TolvaDaemonRoot::finishStop()
{
    if (stopFinished_)
        return;
    stopFinished_ = true;
    // What the register thread will no longer take is answered as a request to repeat.
    ProcessingQueue queue;
    CoreTransaction waiting;
    while (queue.takeNext(waiting)) {
        CoreApiResult refused = CoreApiResult::notStarted();
        // The uid ties the refusal to the request it answers; without it the waiting client could
        // not be given its answer.
        refused.setUid(waiting.uid());
        queue.store(refused);
    }
    qWarning().noquote() << "STOPPING: register thread done";
    QCoreApplication::quit();
}

void TolvaDaemonRoot::flushHttp()
{
    if (!httpServer_)
        return;
    const QList<QTcpSocket *> sockets = httpServer_->findChildren<QTcpSocket *>();
    // One deadline for all sockets together, not one for each: a client that reads slowly can use
    // up FLUSH_MS, and the sockets after it are then not waited for.
    QDeadlineTimer deadline(FLUSH_MS);
    for (QTcpSocket *socket : sockets) {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0
               && !deadline.hasExpired()) {
            socket->waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 1)));
        }
    }
}

void TolvaDaemonRoot::shutdown()
{
    // Answers handed to the server as the loop ended go out before their sockets close.
    flushHttp();
    stopHttp();
    stopUdp();
    stopThread(frThread_);
    stopThread(ofdThread_);
    stopThread(oismThread_);
    LoggerManager::releaseLog();
}

void TolvaDaemonRoot::stopThread(QPointer<QThread> &thread)
{
    if (thread)
        thread->quit();
    QElapsedTimer clock;
    clock.start();
    // quit() takes effect only when the thread is back in its event loop, so the main thread keeps
    // handling events meanwhile, among them calls the worker has queued to it. Handling events can
    // also delete the finished thread object, which is why the pointer is tested again after it.
    // terminate() is the last resort after THREAD_STOP_MS, as it cuts the thread off without any
    // clean-up.
    while (thread && !thread->isFinished()) {
        QCoreApplication::processEvents();
        if (clock.elapsed() > THREAD_STOP_MS && thread)
            thread->terminate();
        // A short wait between passes, so that the loop does not spin a core.
        if (thread)
            thread->wait(QDeadlineTimer(10));
    }
}

void TolvaDaemonRoot::startHttp()
{
    takeHttp(nullptr);
}

// Makes the server match the stored configuration. True means that it does, which includes HTTP
// being switched off and the server stopped; on false the reason is in error, when the caller gave
// one.
bool TolvaDaemonRoot::takeHttp(QString *error)
{
    const ApiConfig config = ApiConfigStore().load();
    if (!config.isHttpEnabled()) {
        stopHttp();
        return true;
    }
    const QHostAddress address = config.httpAddress().isEmpty()
                                     ? QHostAddress(QHostAddress::Any)
                                     : QHostAddress(config.httpAddress());
    const QString where =
        (config.httpAddress().isEmpty() ? QStringLiteral("every address") : config.httpAddress())
        + QLatin1Char(' ') + QString::number(config.httpPort());
    // The closing words depend on httpServer_ at the time of the failure: they are added while the
    // earlier server still listens, and left out when it had to be stopped first because of an
    // overlap.
    const auto failed = [&](const QString &reason) {
        const QString text =
            QStringLiteral("HTTP server cannot listen on ") + where + QStringLiteral(": ") + reason
            + (httpServer_ ? QStringLiteral("; the server before goes on") : QString());
        qCritical().noquote() << text;
        if (error)
            *error = text;
        return false;
    };
    if (address.isNull())
        return failed(QStringLiteral("not an address"));

    // Seconds to a timer's milliseconds; above about 23 days they would not fit.
    const auto ms = [](qint32 seconds) { return int(qMin<qint64>(seconds, 2000000) * 1000); };
    HttpConnectionGuard::Limits limits;
    // For example 2500000 seconds are cut to 2000000, which makes 2000000000 ms and stays under an
    // int's top of 2147483647. The product is formed in 64 bits.
    limits.headTimeoutMs = ms(config.headTimeout());
    limits.bodyTimeoutMs = ms(config.bodyTimeout());
    limits.idleTimeoutMs = ms(config.idleTimeout());
    limits.maxConnections = config.maxConnections();
    limits.maxConnectionsPerAddress = config.maxConnectionsPerAddress();
    limits.maxBodiesInFlight = config.maxBodiesInFlight();

    // The server that listens goes on until the new one listens; on the same address and
    // port it must let go of them first, or the new one could not take them.
    if (httpServer_) {
        const QList<QTcpServer *> listening = httpServer_->servers();
        // Two listeners collide on the same port when their addresses are equal or either one is
        // Any. A server on Any collides with a new one on the loopback address; servers on two
        // different single addresses do not, and the old one then listens until the new one does.
        const bool overlaps =
            std::any_of(listening.cbegin(), listening.cend(), [&](QTcpServer *old) {
                return old->serverPort() == config.httpPort()
                       && (old->serverAddress() == address || address == QHostAddress::Any
                           || old->serverAddress() == QHostAddress(QHostAddress::Any));
            });
        if (overlaps) {
            // Its deletion waits for the event loop: the port is let go of now.
            for (QTcpServer *old : listening)
                old->close();
            stopHttp();
        }
    }
    auto *server = new QHttpServer(this);
    HttpWorkersFactory::initHttpServer(server);
    QString reason;
    if (!HttpConnectionGuard::listen(server, address, config.httpPort(), limits,
                                     HttpWorkersFactory::headCheck(server), &reason)) {
        delete server;
        return failed(reason);
    }
    stopHttp();
    httpServer_ = server;
    // The waiting limits are shared by all workers, so they change only after the new server
    // listens: a failed attempt leaves the earlier limits in force.
    BaseHttpWorker::setMaxWaitingRequests(config.maxWaitingRequests());
    BaseHttpWorker::setMaxWaitingRequestsPerAddress(config.maxWaitingRequestsPerAddress());
    return true;
}

void TolvaDaemonRoot::stopHttp()
{
    if (httpServer_)
        httpServer_->deleteLater();
    httpServer_ = nullptr;
}

void TolvaDaemonRoot::startUdp()
{
    takeUdp(nullptr);
}

bool TolvaDaemonRoot::takeUdp(QString *error)
{
    const ApiConfig config = ApiConfigStore().load();
    if (!config.isUdpEnabled()) {
        stopUdp();
        udpConfig_ = config;
        udpConfigStamp_ = configStamp();
        return true;
    }
    // The socket bound goes on until the new one is bound: on the same port it lets go first.
    if (udpSocket_ && udpSocket_->localPort() == config.udpPort())
        stopUdp();
    auto *socket = new QUdpSocket(this);
    QString bindError;
    const bool bound = bindOwnUdpSocket(socket, config.udpPort(), bindError);
    if (bound)
        bindError = socket->errorString();
    qWarning().noquote() << "UDP bind" << config.udpPort() << (bound ? "true" : "false")
                         << bindError;
    // With an earlier socket still bound, the new one is dropped and udpSocket_ is left as it was,
    // so discovery is still answered on the earlier port.
    if (!bound && udpSocket_) {
        const QString text = QStringLiteral("UDP discovery cannot bind port ")
                             + QString::number(config.udpPort()) + QStringLiteral(": ") + bindError
                             + QStringLiteral("; the socket before goes on");
        qCritical().noquote() << text;
        if (error)
            *error = text;
        delete socket;
        return false;
    }
    stopUdp();
    // A socket that could not bind stays, unbound, as it always has at the start.
    udpSocket_ = socket;
    udpConfig_ = config;
    udpConfigStamp_ = configStamp();
    // Connected by name at run time: if the slot is renamed without this text, the code still
    // compiles but no datagram is ever read.
    connect(udpSocket_, SIGNAL(readyRead()), this, SLOT(processPendingDatagramm()));
    if (!bound && error)
        *error = bindError;
    return bound;
}

void TolvaDaemonRoot::stopUdp()
{
    // Deleted at once and not through the event loop, so that the port is free when takeUdp binds
    // its new socket.
    delete udpSocket_;
    udpSocket_ = nullptr;
}

// Modification time in milliseconds and size, joined by a slash: a file of 512 bytes changed 5000
// ms after the epoch gives 5000/512. A missing file gives an empty stamp, so its appearing or
// vanishing counts as a change too.
QString TolvaDaemonRoot::configStamp()
{
    const QFileInfo file(AppDirectories().cfgPath() + QStringLiteral("/api.cfg"));
    if (!file.exists())
        return QString();
    return QString::number(file.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/')
           + QString::number(file.size());
}

const ApiConfig &TolvaDaemonRoot::discoveryConfig()
{
    // Read again only when the file has changed.
    const QString stamp = configStamp();
    if (stamp != udpConfigStamp_) {
        udpConfig_ = ApiConfigStore().load();
        // This stamp was taken before the load. A file changed between the two gives another stamp
        // at the next call and is read again; a stamp taken afterwards would hide that change.
        udpConfigStamp_ = stamp;
    }
    return udpConfig_;
}

void TolvaDaemonRoot::processPendingDatagramm()
{
    if (!udpSocket_)
        return;
    // A bounded share of each turn of the event loop: what is left waits for the next turn
    // (the socket tells again), or the kernel drops it.
    for (int read = 0; read < DiscoveryThrottle::DATAGRAMS_PER_TURN && udpSocket_
                       && udpSocket_->hasPendingDatagrams();
         ++read) {
        QByteArray datagram(qMax<qint64>(udpSocket_->pendingDatagramSize(), 0), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 size =
            udpSocket_->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        datagram.truncate(qMax<qint64>(size, 0));
        // Text after the first zero byte is dropped, for senders that add a terminator. What
        // remains is trimmed, lower-cased and matched by its start, so " SearchCashbox350 v2"
        // counts as a request.
        const qsizetype zero = datagram.indexOf('\0');
        if (zero >= 0)
            datagram.truncate(zero);
        const bool logged = throttle_.mayLog();
        if (logged)
            qWarning().noquote() << "UDP datagram" << logInput(datagram)
                                 << QHostAddress(sender.toIPv4Address()).toString() << senderPort;
        const bool request =
            QString::fromUtf8(datagram).trimmed().toLower().startsWith(DISCOVERY_REQUEST);
        // The order matters: mayAnswer is asked only for a request, and answer() runs only once it
        // agrees. Unanswered below therefore covers a throttled sender as well as an answer that
        // could not be made.
        const bool answered = request && throttle_.mayAnswer(sender) && answer();
        if (!logged)
            throttle_.countUnlogged(!request   ? DiscoveryThrottle::Unlogged::Other
                                    : answered ? DiscoveryThrottle::Unlogged::Answered
                                               : DiscoveryThrottle::Unlogged::Unanswered);
    }
    // A running timer is not started again: the summary comes WINDOW_MS after the timer was armed,
    // and a steady stream of datagrams cannot keep putting it off.
    if (throttle_.hasUnlogged() && !summaryTimer_.isActive())
        summaryTimer_.start(DiscoveryThrottle::WINDOW_MS, this);
}

void TolvaDaemonRoot::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != summaryTimer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // The timer would otherwise fire again every WINDOW_MS; it is armed anew by the next datagram
    // that goes unlogged.
    summaryTimer_.stop();
    const QString summary = throttle_.takeSummary();
    if (!summary.isEmpty())
        qWarning().noquote() << summary;
}

void TolvaDaemonRoot::sendBroadCast()
{
    answer();
}

// Sends to the configured address and port, or to broadcast when that address is empty or not
// valid, and not back to the asker. False means nothing was sent, because there is no socket or
// the register's model is not known yet. The model's map, with the HTTP port added under "http",
// is wrapped in one object under KEY_AUTOCONF.
bool TolvaDaemonRoot::answer()
{
    if (!udpSocket_)
        return false;
    if (!InternalObjectSorage::getModelData().isValid())
        return false;
    const ApiConfig &config = discoveryConfig();
    QVariantMap answer = InternalObjectSorage::getModelData().toExtMap();
    answer.insert(KEY_HTTP, config.httpPort());
    const QByteArray json =
        QJsonDocument(QJsonObject{{KEY_AUTOCONF, QJsonObject::fromVariantMap(answer)}})
            .toJson(QJsonDocument::Compact);
    QHostAddress target(config.udpAnswerAddress());
    if (target.isNull())
        target = QHostAddress(QHostAddress::Broadcast);
    udpSocket_->writeDatagram(json, target, config.udpBroadcastPort());
    if (throttle_.mayLog())
        qWarning().noquote() << "UDP answer" << config.udpBroadcastPort() << target.toString()
                             << QString::fromUtf8(json);
    return true;
}
