#include "utils/quitonsignal.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's two ends; written by the handler, read on the main thread.
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const char byte = char(number);
    // Nothing else is safe in a signal handler; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

bool QuitOnSignal::catchSignals()
{
    static const bool caught = [] {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            qCritical().noquote() << "No pipe for the stop signals";
            return false;
        }
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
            if (::sigaction(number, &action, nullptr) != 0) {
                qCritical().noquote() << "No handler for signal" << number;
                return false;
            }
        }
        return true;
    }();
    return caught;
}

QuitOnSignal::QuitOnSignal(QObject *parent, std::function<void()> stop)
    : QObject(parent),
      stop_(std::move(stop))
{
    if (!catchSignals())
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignal::readSignal);
}

// The handlers stay: a signal during the shutdown that follows only fills the pipe.
QuitOnSignal::~QuitOnSignal() = default;

void QuitOnSignal::readSignal()
{
    char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1)
        qWarning().noquote() << "Signal" << int(byte) << "received, stopping";
    if (stop_)
        stop_();
    else
        QCoreApplication::quit();
}
