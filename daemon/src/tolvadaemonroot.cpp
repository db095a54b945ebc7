#include "tolvadaemonroot.h"

#include "cashboxserviceapi.h"
#include "cfg/apiconfigstore.h"
#include "cfg/coreconfigdb.h"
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
#include "utils/watcherdb.h"
#include "workers/basehttpworker.h"
#include "workers/httpconnectionguard.h"
#include "workers/httpworkersfactory.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTimer>
#include <QTranslator>
#include <QUdpSocket>

namespace {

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

int TolvaDaemonRoot::run(int &argc, char **argv)
{
    LocalizationManager::addLocalisation(QStringLiteral("tolvadaemon"));
    int result = -1;
    {
        TolvaDaemonRoot root(argc, argv);
        if (root.init()) {
            QuitOnSignal quitOnSignal(nullptr, [&root]() { root.beginStop(); });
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

void TolvaDaemonRoot::startAfterExec()
{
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
    startHttp();
    startUdp();
}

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
        finishStop();
        return;
    }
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
    stopHttp();
    const ApiConfig config = ApiConfigStore().load();
    if (!config.isHttpEnabled())
        return;
    httpServer_ = new QHttpServer(this);
    HttpWorkersFactory::initHttpServer(httpServer_);
    BaseHttpWorker::setMaxWaitingRequests(config.maxWaitingRequests());
    BaseHttpWorker::setMaxWaitingRequestsPerAddress(config.maxWaitingRequestsPerAddress());
    // Seconds to a timer's milliseconds; above about 23 days they would not fit.
    const auto ms = [](qint32 seconds) { return int(qMin<qint64>(seconds, 2000000) * 1000); };
    HttpConnectionGuard::Limits limits;
    limits.headTimeoutMs = ms(config.headTimeout());
    limits.bodyTimeoutMs = ms(config.bodyTimeout());
    limits.idleTimeoutMs = ms(config.idleTimeout());
    limits.maxConnections = config.maxConnections();
    limits.maxConnectionsPerAddress = config.maxConnectionsPerAddress();
    limits.maxBodiesInFlight = config.maxBodiesInFlight();

    const QHostAddress address = config.httpAddress().isEmpty()
                                     ? QHostAddress(QHostAddress::Any)
                                     : QHostAddress(config.httpAddress());
    QString error;
    if (address.isNull())
        error = QStringLiteral("not an address");
    else if (HttpConnectionGuard::listen(httpServer_, address, config.httpPort(), limits,
                                         HttpWorkersFactory::headCheck(httpServer_), &error))
        return;
    qCritical().noquote() << "HTTP server does not listen on" << config.httpAddress()
                          << config.httpPort() << error;
}

void TolvaDaemonRoot::stopHttp()
{
    if (httpServer_)
        httpServer_->deleteLater();
    httpServer_ = nullptr;
}

void TolvaDaemonRoot::startUdp()
{
    stopUdp();
    const ApiConfig config = ApiConfigStore().load();
    if (!config.isUdpEnabled())
        return;
    udpSocket_ = new QUdpSocket(this);
    connect(udpSocket_, SIGNAL(readyRead()), this, SLOT(processPendingDatagramm()));
    const bool bound =
        udpSocket_->bind(QHostAddress::Any, config.udpPort(), QAbstractSocket::ShareAddress);
    qWarning().noquote() << "UDP bind" << config.udpPort() << (bound ? "true" : "false")
                         << udpSocket_->errorString();
}

void TolvaDaemonRoot::stopUdp()
{
    delete udpSocket_;
    udpSocket_ = nullptr;
}

void TolvaDaemonRoot::processPendingDatagramm()
{
    if (!udpSocket_)
        return;
    while (udpSocket_ && udpSocket_->hasPendingDatagrams()) {
        QByteArray datagram(qMax<qint64>(udpSocket_->pendingDatagramSize(), 0), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 size =
            udpSocket_->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        datagram.truncate(qMax<qint64>(size, 0));
        const qsizetype zero = datagram.indexOf('\0');
        if (zero >= 0)
            datagram.truncate(zero);
        const QString text = QString::fromUtf8(datagram);
        qWarning().noquote() << "UDP datagram" << logInput(datagram)
                             << QHostAddress(sender.toIPv4Address()).toString() << senderPort;
        if (text.trimmed().toLower().startsWith(DISCOVERY_REQUEST))
            sendBroadCast();
    }
}

void TolvaDaemonRoot::sendBroadCast()
{
    if (!udpSocket_)
        return;
    if (!InternalObjectSorage::getModelData().isValid())
        return;
    const ApiConfig config = ApiConfigStore().load();
    QVariantMap answer = InternalObjectSorage::getModelData().toExtMap();
    answer.insert(KEY_HTTP, config.httpPort());
    const QByteArray json =
        QJsonDocument(QJsonObject{{KEY_AUTOCONF, QJsonObject::fromVariantMap(answer)}})
            .toJson(QJsonDocument::Compact);
    QHostAddress target(config.udpAnswerAddress());
    if (target.isNull())
        target = QHostAddress(QHostAddress::Broadcast);
    udpSocket_->writeDatagram(json, target, config.udpBroadcastPort());
    qWarning().noquote() << "UDP answer" << config.udpBroadcastPort() << target.toString()
                         << QString::fromUtf8(json);
}
