#include "srvmanifest/srvwrapper.h"

#include "utils/startoptions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace {

const QString ENV_PLUGIN_PATH = QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH");
const QString ENV_LIBRARY_PATH = QStringLiteral("LD_LIBRARY_PATH");
const QString ENV_PATH = QStringLiteral("PATH");

// The pids of the programs that supervisors run, for the crash handlers: lock-free atomics are
// all that a signal handler may touch. 0 marks a free slot.
constexpr int PID_SLOTS = 16;
std::atomic<pid_t> recordedPids[PID_SLOTS];
static_assert(std::atomic<pid_t>::is_always_lock_free, "a signal handler reads the pids");

std::atomic<int> defaultKillWait{SrvWrapper::KILL_WAIT_MS};

// A path list with the item added in front or at the end; an empty list gives the item alone,
// never an empty element (which would mean the current folder).
QString joinPathList(const QString &list, const QString &item, bool front)
{
    if (list.isEmpty())
        return item;
    const QString separator(QDir::listSeparator());
    return front ? item + separator + list : list + separator + item;
}

} // namespace

BaseSrvWrapper::BaseSrvWrapper(const ExeInstance &exeInstance, QObject *parent)
    : QObject(parent),
      exeInstance_(exeInstance)
{}

BaseSrvWrapper::~BaseSrvWrapper() = default;

ExeInstance BaseSrvWrapper::exeInstance() const
{
    return exeInstance_;
}

bool BaseSrvWrapper::isValid() const
{
    return exeInstance_.isValid();
}

SrvWrapper::SrvWrapper(const ExeInstance &exeInstance, QObject *parent)
    : BaseSrvWrapper(exeInstance, parent),
      killWaitMs_(defaultKillWait.load())
{}

SrvWrapper::~SrvWrapper()
{
    forgetPid();
    // The process object goes first, so that its last signals meet no half-destroyed receiver.
    if (process_) {
        process_->disconnect(this);
        delete process_;
    }
}

void SrvWrapper::setDefaultKillWaitMs(int ms)
{
    defaultKillWait.store(ms);
}

bool SrvWrapper::isRunning() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

QProcessEnvironment SrvWrapper::childEnvironment(const QProcessEnvironment &inherited,
                                                 const QString &wrapperDir,
                                                 const QString &programDir)
{
    QProcessEnvironment env = inherited;
    env.remove(ENV_PLUGIN_PATH);
    env.insert(ENV_PLUGIN_PATH, QDir::toNativeSeparators(wrapperDir));
    env.insert(ENV_LIBRARY_PATH,
               joinPathList(inherited.value(ENV_LIBRARY_PATH), programDir, false));
    env.insert(ENV_PATH, joinPathList(inherited.value(ENV_PATH), wrapperDir, true));
    return env;
}

void SrvWrapper::start(bool sync)
{
    stop(sync);
    if (!isValid())
        return;
    if (!process_) {
        process_ = new QProcess(this);
        connect(process_, &QProcess::errorOccurred, this, &SrvWrapper::error);
        connect(process_, &QProcess::finished, this, &SrvWrapper::serviceFinished);
        connect(process_, &QProcess::readyReadStandardError, this,
                &SrvWrapper::readyReadStandardError);
        connect(process_, &QProcess::readyReadStandardOutput, this,
                &SrvWrapper::readyReadStandardOutput);
        connect(process_, &QProcess::started, this, &SrvWrapper::serviceStarted);
        connect(process_, &QProcess::stateChanged, this, &SrvWrapper::stateChanged);
        process_->setProcessChannelMode(QProcess::SeparateChannels);
    }
    if (!exeInstance_.workDir().isEmpty())
        process_->setWorkingDirectory(exeInstance_.workDir());
    process_->setProcessEnvironment(childEnvironment(QProcessEnvironment::systemEnvironment(),
                                                     QCoreApplication::applicationDirPath(),
                                                     exeInstance_.exePath()));
    stopping_ = false;
    ++run_;
    process_->start(exeInstance_.fullPath(), exeInstance_.params(), QIODevice::ReadWrite);
    // The child exists from here on, before its start is reported: a crash of the supervisor
    // in between must end it too.
    recordPid(process_->processId());
    if (sync)
        process_->waitForStarted(WAIT_MS);
    restartEnabled_ = exeInstance_.restartOnExit();
}

void SrvWrapper::stop(bool sync)
{
    restartEnabled_ = false;
    if (!process_ || !isRunning())
        return;
    stopping_ = true;
    endProcess(sync);
}

void SrvWrapper::endProcess(bool sync)
{
    if (process_->state() == QProcess::Starting)
        process_->waitForStarted(WAIT_MS);
    // SIGTERM first: the daemon then finishes what it does and closes its log.
    process_->terminate();
    if (sync) {
        if (!process_->waitForFinished(killWaitMs_)) {
            process_->kill();
            process_->waitForFinished(WAIT_MS);
        }
        exeInstance_.killProcess();
        return;
    }
    const quint64 run = run_;
    QTimer::singleShot(killWaitMs_, this, [this, run] {
        if (run != run_)
            return;
        if (isRunning())
            process_->kill();
        exeInstance_.killProcess();
    });
}

void SrvWrapper::error(QProcess::ProcessError error)
{
    // A child that could not be started is gone: its number may soon be another process's.
    if (error == QProcess::FailedToStart)
        forgetPid();
    qCritical().noquote() << exeInstance_.exeFileName()
                          << tr("Error: ") + QString::number(int(error));
}

void SrvWrapper::serviceFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    forgetPid();
    // "<file> is crashed with code <n>": the text ends with its own blank before the number.
    if (exitStatus == QProcess::CrashExit && !stopping_)
        qCritical().noquote().nospace()
            << exeInstance_.exeFileName() << ' ' << tr("is crashed with code ") << exitCode;
    emit finished(exeInstance_.exeFileName());
    if (!restartEnabled_)
        return;
    // A daemon that could not take its HTTP address would meet the same at once: its port is
    // most likely still held by the daemon before, which is going. It is started again after
    // a pause.
    if (exitStatus == QProcess::NormalExit && exitCode == startoptions::EXIT_HTTP_UNAVAILABLE) {
        qCritical().noquote() << exeInstance_.exeFileName()
                              << "could not take its HTTP address; started again in"
                              << HTTP_RESTART_PAUSE_MS << "ms";
        const quint64 run = run_;
        // Precise: a coarse timer of this length may fire up to 5 % early.
        QTimer::singleShot(HTTP_RESTART_PAUSE_MS, Qt::PreciseTimer, this, [this, run] {
            if (run == run_ && restartEnabled_ && !isRunning())
                start(false);
        });
        return;
    }
    start(false);
}

void SrvWrapper::readyReadStandardError()
{
    qCritical().noquote() << QString::fromUtf8(process_->readAllStandardError());
}

void SrvWrapper::readyReadStandardOutput()
{
    qWarning().noquote() << QString::fromUtf8(process_->readAllStandardOutput());
}

void SrvWrapper::serviceStarted()
{
    recordPid(process_->processId());
    emit started(exeInstance_.exeFileName());
}

void SrvWrapper::stateChanged(QProcess::ProcessState newState)
{
    Q_UNUSED(newState)
}

void SrvWrapper::recordPid(qint64 pid)
{
    forgetPid();
    if (pid <= 0)
        return;
    for (int i = 0; i < PID_SLOTS; ++i) {
        pid_t expected = 0;
        if (recordedPids[i].compare_exchange_strong(expected, pid_t(pid))) {
            pidSlot_ = i;
            return;
        }
    }
}

void SrvWrapper::forgetPid()
{
    if (pidSlot_ >= 0)
        recordedPids[pidSlot_].store(0);
    pidSlot_ = -1;
}

void SrvWrapper::terminateRecordedChildren()
{
    for (int i = 0; i < PID_SLOTS; ++i) {
        const pid_t pid = recordedPids[i].load();
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
}

BaseSrvWrapper *createSrvWrapper(const ExeInstance &exeInstance, QObject *parent)
{
    return new SrvWrapper(exeInstance, parent);
}
