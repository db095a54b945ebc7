// tolvaemu: a register with its fiscal storage on a pseudo-terminal, for tests and for working
// on the daemon without hardware. The link given with --link is the port name to open.
#include "emucontrol.h"
#include "loaderemulator.h"
#include "registeremulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <csignal>

namespace {

// How often the event loop looks for a stop signal.
const int SIGNAL_POLL_MS = 20;

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    stopRequested = 1;
}

// The device in its firmware loader, until a stop signal.
int runLoader(QCoreApplication &app, const QCommandLineParser &parser,
              const QCommandLineOption &link, const QCommandLineOption &journal,
              const QCommandLineOption &fault, const QCommandLineOption &firmwareOut)
{
    QTextStream err(stderr);
    LoaderEmulator emu;
    if (parser.isSet(journal) && !emu.setJournalFile(parser.value(journal))) {
        err << "tolvaemu: cannot write the journal " << parser.value(journal) << "\n";
        return 1;
    }
    for (const QString &faultText : parser.values(fault)) {
        LoaderEmulator::Fault f;
        if (!LoaderEmulator::parseFault(faultText, f)) {
            err << "tolvaemu: unknown fault " << faultText << "\n";
            return 2;
        }
        emu.addFault(f);
    }
    if (parser.isSet(firmwareOut))
        emu.setFirmwareOutFile(parser.value(firmwareOut));
    QString error;
    if (!emu.startThread(parser.value(link), &error)) {
        err << "tolvaemu: " << error << "\n";
        return 1;
    }
    err << "tolvaemu: loader " << emu.linkPath() << " -> " << emu.slavePath() << "\n";
    err.flush();
    app.exec();
    emu.stop();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvaemu"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Register emulator on a pseudo-terminal; the link is the port name."));
    parser.addHelpOption();
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Symbolic link to the terminal's slave side."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption journal(QStringLiteral("journal"),
                                     QStringLiteral("Journal of the line, '-' for stdout."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("State file of the storage (JSON)."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption script(QStringLiteral("script"),
                                    QStringLiteral("Scripted replies (JSON list)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption fault(
        QStringLiteral("fault"),
        QStringLiteral("A fault, name[=N][@CODE][:persistent]; may be given several times."),
        QStringLiteral("FAULT"));
    const QCommandLineOption pace(QStringLiteral("pace"),
                                  QStringLiteral("Answer at the pace of 115200 baud."));
    const QCommandLineOption printJournal(
        QStringLiteral("print-journal"),
        QStringLiteral("File to append what the printer prints to, a line an entry."),
        QStringLiteral("FILE"));
    const QCommandLineOption control(
        QStringLiteral("control"),
        QStringLiteral("Local socket taking commands while running, one JSON object a line."),
        QStringLiteral("PATH"));
    const QCommandLineOption loader(
        QStringLiteral("loader"),
        QStringLiteral("Speak only the firmware loader protocol; --journal, --fault and "
                       "--firmware-out apply."));
    const QCommandLineOption firmwareOut(
        QStringLiteral("firmware-out"),
        QStringLiteral("In loader mode, the file each installed image is written to."),
        QStringLiteral("FILE"));
    parser.addOptions(
        {link, journal, state, script, fault, pace, printJournal, control, loader, firmwareOut});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(link)) {
        err << "tolvaemu: --link PATH is required\n";
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer signalPoll;
    QObject::connect(&signalPoll, &QTimer::timeout, &app, [&app] {
        if (stopRequested)
            app.quit();
    });
    signalPoll.start(SIGNAL_POLL_MS);
    if (parser.isSet(loader))
        return runLoader(app, parser, link, journal, fault, firmwareOut);
    RegisterEmulator emu;
    if (parser.isSet(journal) && !emu.setJournalFile(parser.value(journal))) {
        err << "tolvaemu: cannot write the journal " << parser.value(journal) << "\n";
        return 1;
    }
    if (parser.isSet(printJournal) && !emu.setPrintJournalFile(parser.value(printJournal))) {
        err << "tolvaemu: cannot write the print journal " << parser.value(printJournal) << "\n";
        return 1;
    }
    QString error;
    // A state file that holds no state of ours is left for a person to mend: the emulator
    // never starts on the defaults in its place, which its next change would write over it.
    if (parser.isSet(state) && !emu.setStateFile(parser.value(state), &error)) {
        err << "tolvaemu: " << error << "; it is left as it is\n";
        return 1;
    }
    if (parser.isSet(script) && !emu.loadScript(parser.value(script), &error)) {
        err << "tolvaemu: " << error << "\n";
        return 1;
    }
    for (const QString &faultText : parser.values(fault)) {
        RegisterEmulator::Fault f;
        if (!RegisterEmulator::parseFault(faultText, f)) {
            err << "tolvaemu: unknown fault " << faultText << "\n";
            return 2;
        }
        emu.addFault(f);
    }
    emu.setPace(parser.isSet(pace));
    // The line is served on a thread of its own; this one takes the control commands. The
    // control socket opens after the link exists, so that a client it answers finds the link.
    if (!emu.startThread(parser.value(link), &error)) {
        err << "tolvaemu: " << error << "\n";
        return 1;
    }
    EmuControl controller(&emu);
    if (parser.isSet(control) && !controller.listen(parser.value(control), &error)) {
        err << "tolvaemu: " << error << "\n";
        return 1;
    }
    err << "tolvaemu: " << emu.linkPath() << " -> " << emu.slavePath() << "\n";
    err.flush();
    app.exec();
    emu.stop();
    return 0;
}
