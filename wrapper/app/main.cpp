/*
 * Turns the command line into a run of the wrapper: a help or version request is answered at once
 * and ends the program with status 0, and anything else goes on to runDaemonRoot, whose result
 * becomes the exit status.
 */
#include "srvmanifest/srvwrapper.h"
#include "srvroot.h"
#include "utils/startoptions.h"

namespace {

const char USAGE[] =
    "Usage: tolvadaemonwrapper [--help | --version | --kill-children]\n"
    "Supervises the register daemon from this program's folder: starts it, starts it again "
    "whenever it ends,\n"
    "and offers a tray menu and the control commands START_ALL, STOP_ALL and RESTART_ALL on "
    "127.0.0.1:65101.\n"
    "Only one runs at a time. At every start and stop it ends each daemon of this user started "
    "from its folder.\n"
    "--kill-children ends them once more before its first start. SIGTERM, SIGINT or SIGHUP stop "
    "it.\n";

} // namespace

int main(int argc, char **argv)
{
    if (startoptions::answerHelpOrVersion(argc, argv, USAGE, "tolvadaemonwrapper 1.2.3\n"))
        return 0;
#ifdef TOLVA_WRAPPER_KILL_WAIT_MS
    // The test host waits less for a program that ignores SIGTERM.
    SrvWrapper::setDefaultKillWaitMs(TOLVA_WRAPPER_KILL_WAIT_MS);
#endif
    // Called last, so a kill wait set above is already in place.
    return runDaemonRoot(argc, argv);
}
