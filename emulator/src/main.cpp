// tolvaemu: a register with its fiscal storage on a pseudo-terminal, for tests and for working
// on the daemon without hardware. The link given with --link is the port name to open.
#include "registeremulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

namespace {

RegisterEmulator *running = nullptr;

void onSignal(int)
{
    if (running)
        running->stop();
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
        QStringLiteral("A fault, name[=N][:persistent]; may be given several times."),
        QStringLiteral("FAULT"));
    const QCommandLineOption pace(QStringLiteral("pace"),
                                  QStringLiteral("Answer at the pace of 115200 baud."));
    parser.addOptions({link, journal, state, script, fault, pace});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(link)) {
        err << "tolvaemu: --link PATH is required\n";
        return 2;
    }
    RegisterEmulator emu;
    if (parser.isSet(journal) && !emu.setJournalFile(parser.value(journal))) {
        err << "tolvaemu: cannot write the journal " << parser.value(journal) << "\n";
        return 1;
    }
    if (parser.isSet(state))
        emu.setStateFile(parser.value(state));
    QString error;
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
    if (!emu.start(parser.value(link), &error)) {
        err << "tolvaemu: " << error << "\n";
        return 1;
    }
    err << "tolvaemu: " << emu.linkPath() << " -> " << emu.slavePath() << "\n";
    err.flush();
    running = &emu;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    emu.run();
    running = nullptr;
    return 0;
}
