/*
 * Starts the daemon process and hands it over to TolvaDaemonRoot::run, whose return value becomes
 * the exit status. The help and version options are answered first and end the process with 0,
 * before signals or the environment are touched. The platform choice has to come before run.
 */
#include "fr/frmsg.h"
#include "tolvadaemonroot.h"
#include "utils/quitonsignal.h"
#include "utils/startoptions.h"

#include <QByteArray>
#include <QMetaType>

#include <cstdlib>

namespace {

const char USAGE[] = "Usage: tolvadaemon [--help | --version]\n"
                     "Runs the register daemon: the register link on the serial port, the HTTP "
                     "JSON API and UDP discovery,\n"
                     "with settings and data in the user's configuration and data folders. "
                     "SIGTERM, SIGINT or SIGHUP stop it.\n"
                     "Exit status 3: the HTTP address of \"api.cfg\" cannot be taken (the "
                     "port is in use, or the address\n"
                     "is not the machine's); the reason is on the error output and in the "
                     "log.\n";

} // namespace

// Stops the build if the constant changes while USAGE still says 3.
static_assert(startoptions::EXIT_HTTP_UNAVAILABLE == 3, "the usage text names the status");

int main(int argc, char **argv)
{
    if (startoptions::answerHelpOrVersion(argc, argv, USAGE, "tolvadaemon 1.2.3\n"))
        return 0;
    QuitOnSignal::catchSignals();
    // A daemon has no display: the application object runs without one unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // Registered by name before run, so that queued signals and slots can carry these types
    // between threads.
    qRegisterMetaType<FsReq>("FsReq");
    qRegisterMetaType<FsRep>("FsRep");
    return TolvaDaemonRoot::run(argc, argv);
}
