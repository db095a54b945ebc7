/*
 * Runs the wrapper process from start to exit code: runDaemonRoot builds the root, starts it, runs
 * the event loop and stops it. A listening local port is both the lock against a second instance
 * and the way in for control commands, so it is taken before the log is opened or a program is
 * touched. The control port and the shutdown share one supervisor, service, which startServices
 * replaces and stopServices deletes. Commands run on the event loop's thread and block it while
 * the program starts or ends.
 */
#include "srvroot.h"

#include "srvmanifest/srvmanifest.h"
#include "trayicon.h"
#include "utils/appdirectories.h"
#include "utils/localizationmanager.h"
#include "utils/loggermanager.h"
#include "utils/quitonsignal.h"
#include "utils/wrapperdirectories.h"

#include <QApplication>
#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <exception>
#include <new>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Matched exactly after trimming, so case counts. The longest has 11 bytes; one of 16 or more
// would never match, because runCommand discards a read that fills MAX_COMMAND_BYTES.
const QByteArray COMMAND_RESTART_ALL = QByteArrayLiteral("RESTART_ALL");
const QByteArray COMMAND_STOP_ALL = QByteArrayLiteral("STOP_ALL");
const QByteArray COMMAND_START_ALL = QByteArrayLiteral("START_ALL");
const QByteArray ANSWER_READY = QByteArrayLiteral("READY");

constexpr int EXIT_NO_MEMORY = 3;
constexpr int EXIT_TERMINATE = 4;

std::function<void()> *storedHook = nullptr;

void setUtf8Codec()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

} // namespace

const QString SrvRoot::ORGANIZATION_DOMAIN = QStringLiteral("kelvo.invalid");
const QString SrvRoot::KILL_CHILDREN = QStringLiteral("--kill-children");

BaseDaemonRoot::BaseDaemonRoot(int &argc, char **argv)
    : QObject(nullptr),
      argc_(argc),
      argv_(argv)
{}

BaseDaemonRoot::~BaseDaemonRoot() = default;

// A start that fails in createApplication, as a second wrapper's does, returns before the log is
// opened.
bool BaseDaemonRoot::start()
{
    LoggerManager::setDebugOuts(LoggerManager::DebugOutFile);
    LoggerManager::setKeepLogHandlers(true);
    if (!createApplication())
        return false;
    AppDirectories dirs;
    LoggerManager::initLog(dirs.logsPath(), 7, true, QtDebugMsg);
    setUtf8Codec();
    setUpLocale();
    setUtf8Codec();
    return true;
}

int BaseDaemonRoot::exec()
{
    QuitOnSignal quitOnSignal;
    return QCoreApplication::exec();
}

void BaseDaemonRoot::stop()
{
    LoggerManager::releaseLog();
}

// Qt asks the translator installed last first. The two prepends give the order qt, qtbase, then
// the program's own names, so its own texts win over Qt's. A file that does not load is skipped.
void BaseDaemonRoot::doSetUpLocale(const QLocale &locale)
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
    setUtf8Codec();
}

SrvRoot::SrvRoot(int &argc, char **argv)
    : BaseDaemonRoot(argc, argv)
{
    WrapperDirectories::useWrapperRoot();
    installCrashHandlers([this] { stopServices(); });
}

SrvRoot::~SrvRoot() = default;

// The platform variable must be set before QApplication is built, which reads it then. The result
// is that of the guard.
bool SrvRoot::createApplication()
{
#ifdef Q_OS_LINUX
    // A widgets application without a display aborts: with none, it runs offscreen (and without
    // a tray), as the daemon does.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
#endif
    new QApplication(argc_, argv_);
    QCoreApplication::setApplicationName(QStringLiteral("tolvadaemonwrapper"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvo"));
    QCoreApplication::setOrganizationDomain(ORGANIZATION_DOMAIN);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    // A tray program has no window whose closing would end it.
    QApplication::setQuitOnLastWindowClosed(false);
    return takeGuard();
}

// The port is the lock: listen fails while another wrapper holds it. The retries give one that is
// just ending time to let go: 10 tries with 200 ms after each, about 2 seconds.
bool SrvRoot::takeGuard()
{
    guard = new QTcpServer(this);
    connect(guard, &QTcpServer::newConnection, this, &SrvRoot::guardConnected);
    for (int attempt = 0; attempt < GUARD_TRIES; ++attempt) {
        if (guard->listen(QHostAddress(QHostAddress::LocalHost), GUARD_PORT)) {
            // The log opens later: the line is written there, not on the terminal.
            guardTry_ = attempt;
            guardTaken_ = true;
            return true;
        }
        QThread::msleep(GUARD_RETRY_MS);
    }
    qCritical().noquote() << tr("The service is already running!");
    return false;
}

bool SrvRoot::start()
{
    if (!BaseDaemonRoot::start())
        return false;
    qWarning().noquote() << guardTry_ << guard->serverAddress().toString() << guard->serverPort();
    WrapperDirectories::makeFolders();
    if (QCoreApplication::arguments().contains(KILL_CHILDREN))
        killManifestPrograms();
    tray = new TrayIcon(this);
    // Offscreen, or in a session without a tray, the supervisor and the control port run
    // without an icon.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray->show();
    startServices();
    return true;
}

// The services end while the tray still exists, because stopServices clears the tray's supervisor.
// The log closes last, so that the steps before it can still write.
void SrvRoot::stop()
{
    qWarning().noquote() << "STOP";
    // A wrapper that did not take the guard touches nothing: the running one's programs live.
    if (guardTaken_)
        stopServices();
    if (tray) {
        tray->hide();
        tray->deleteLater();
        tray = nullptr;
    }
    BaseDaemonRoot::stop();
}

void SrvRoot::doSetUpLocale(const QLocale &locale)
{
    BaseDaemonRoot::doSetUpLocale(locale);
}

// With 8 connections open, a ninth makes dropSilentConnection lower the count to 7, and
// serveControl raises it to 8 again. If none can be dropped, the new one is aborted.
void SrvRoot::guardConnected()
{
    while (QTcpSocket *socket = guard ? guard->nextPendingConnection() : nullptr) {
        if (controlConnections_ >= MAX_CONTROL_CONNECTIONS && !dropSilentConnection()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serveControl(socket);
    }
}

bool SrvRoot::dropSilentConnection()
{
    while (!silent_.isEmpty()) {
        const QPointer<QTcpSocket> socket = silent_.takeFirst();
        if (!socket)
            continue;
        // Its command may have come without being read yet: the system holds it.
        char byte = 0;
        // MSG_PEEK leaves the byte for the later read, and MSG_DONTWAIT keeps the call from
        // blocking. A connection with data has left silent_ but stays open, and its readyRead
        // still runs the command. A result of 0 or -1 counts as silent.
        if (::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0
            || socket->bytesAvailable() > 0)
            continue;
        // Off the count at once: its deletion waits for the event loop.
        disconnect(socket, &QObject::destroyed, this, nullptr);
        --controlConnections_;
        socket->abort();
        socket->deleteLater();
        return true;
    }
    return false;
}

void SrvRoot::serveControl(QTcpSocket *socket)
{
    ++controlConnections_;
    // Qt clears QPointers before it emits destroyed, so this socket's entry is already null here
    // and removeIf finds it.
    connect(socket, &QObject::destroyed, this, [this] {
        --controlConnections_;
        silent_.removeIf([](const QPointer<QTcpSocket> &gone) { return gone.isNull(); });
    });
    silent_.append(socket);
    // Bytes beyond the longest command stay with the system, not in the wrapper.
    socket->setReadBufferSize(MAX_COMMAND_BYTES);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, deadline] {
        // One command a connection: the first bytes decide, later ones are not read.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        silent_.removeAll(socket);
        // Stopped before the command runs: a restart can block for longer than 1000 ms, and the
        // overdue timer would then abort the socket after it.
        deadline->stop();
        runCommand(socket);
    });
    deadline->start(COMMAND_WAIT_MS);
}

void SrvRoot::runCommand(QTcpSocket *connection)
{
    const QPointer<QTcpSocket> socket(connection);
    const QByteArray bytes = socket->read(MAX_COMMAND_BYTES);
    // A read of the full 16 bytes may be the start of something longer, so it becomes an empty
    // command. RESTART_ALL with CR LF is 13 bytes and passes; with five blanks it is 16 and does
    // not.
    const QByteArray command = bytes.size() < MAX_COMMAND_BYTES ? bytes.trimmed() : QByteArray();
    bool known = true;
    if (command == COMMAND_RESTART_ALL) {
        stopServices();
        startServices();
    } else if (command == COMMAND_STOP_ALL) {
        stopServices();
    } else if (command == COMMAND_START_ALL) {
        startServices();
    } else {
        known = false;
    }
    if (!socket)
        return;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }
    // READY tells that the command was recognised and its steps have returned; the outcome of a
    // start is not looked at. Other input gets no answer.
    if (known)
        socket->write(ANSWER_READY);
    // The answer goes out before the close; a peer that does not take it is dropped later.
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    QTimer::singleShot(COMMAND_WAIT_MS, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

// Whatever runs is stopped first, so START_ALL also restarts. Only the first valid entry is
// started: with an invalid entry, then A and B, A runs and B does not.
void SrvRoot::startServices()
{
    stopServices();
    AppDirectories dirs;
    const SrvManifest manifest(WrapperDirectories::defaultManifest(),
                               WrapperDirectories::manifestPath(), dirs.workDir(),
                               WrapperDirectories::runPath());
    const QList<ExeInstance> services = manifest.services();
    for (const ExeInstance &entry : services) {
        if (!entry.isValid())
            continue;
        qDebug().noquote() << "START" << entry.fullPath();
        BaseSrvWrapper *wrapper = createSrvWrapper(entry, this);
        wrapper->start(true);
        // Handed to the tray after the start, when the started signal may have passed; setService
        // therefore reads the state itself.
        service = wrapper;
        if (tray)
            tray->setService(service);
        break;
    }
}

void SrvRoot::stopServices()
{
    if (service) {
        // A copy, since the supervisor holding the original is deleted before killProcess is
        // called on the record.
        const ExeInstance record = service->exeInstance();
        qDebug().noquote() << "STOP" << record.fullPath();
        service->stop(true);
        delete service;
        service = nullptr;
        if (tray)
            tray->setService(service);
        record.killProcess();
    }
    killManifestPrograms();
}

// Goes through every valid entry, unlike startServices, which ends at the first, and needs no
// supervisor for it.
void SrvRoot::killManifestPrograms()
{
    AppDirectories dirs;
    const SrvManifest manifest(WrapperDirectories::defaultManifest(),
                               WrapperDirectories::manifestPath(), dirs.workDir(), dirs.cfgPath());
    const QList<ExeInstance> services = manifest.services();
    for (const ExeInstance &entry : services) {
        if (entry.isValid())
            entry.killProcess();
    }
}

// stop also runs after a failed start, where guardTaken_ tells it whether the services are its to
// end. The inner block destroys the root before the result is returned.
int runDaemonRoot(int &argc, char **argv)
{
    int result = -1;
    {
        SrvRoot root(argc, argv);
        if (root.start())
            result = root.exec();
        root.stop();
    }
    return result;
}

int signalExitCode(int signal)
{
    switch (signal) {
    case SIGTERM:
    case SIGINT:
    case SIGHUP:
        return 0;
    case SIGSEGV:
        return 5;
    case SIGILL:
        return 6;
    case SIGFPE:
        return 7;
    case SIGABRT:
        return 8; // an abort is a failure, never a clean end
    default:
        return -1;
    }
}

// The stored hook is not run here: it logs, allocates and waits, which a signal handler must not
// do. _exit skips destructors and exit handlers too.
void handleSignal(int signal)
{
    SrvWrapper::terminateRecordedChildren();
    ::_exit(signalExitCode(signal));
}

// Empty when nothing has been stored; calling an empty std::function throws, so test it first.
std::function<void()> crashHook()
{
    return storedHook ? *storedHook : std::function<void()>();
}

void installCrashHandlers(const std::function<void()> &hook)
{
    if (!storedHook)
        storedHook = new std::function<void()>(hook);
    std::set_new_handler([] { ::_exit(EXIT_NO_MEMORY); });
    // Leaving here keeps terminate from reaching abort, which would raise SIGABRT and end with 8
    // instead of 4.
    std::set_terminate([] { ::_exit(EXIT_TERMINATE); });
    // The stop signals end the event loop, and the orderly shutdown runs after it.
    QuitOnSignal::catchSignals();
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGSEGV, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(number, &action, nullptr);
}
