// tolvadaemonseed: writes the emulator's state of a registered storage for DaemonFixture. The
// registration runs through the daemon's register link (FsWrapper) against an emulator of this
// process, so the fixture itself needs no part of the daemon's library.
//
//     tolvadaemonseed --dir <folder> --model <hex> [--cycle-open] [--other] --out <state file>
//
// The folder takes the emulator's link; the model record (hexadecimal) is the register's. The
// storage is registered with the sample registration (with --other: another storage,
// testsupport::otherRegistration()) and, with --cycle-open, shift 1 is opened. Exit code 0 once the state is written, else 1 with the reason on standard error.

#include "tests/frfixture.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

namespace {

int failWith(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("folder"),
                                       QStringLiteral("folder"));
    const QCommandLineOption modelOption(QStringLiteral("model"), QStringLiteral("model record"),
                                         QStringLiteral("hex"));
    const QCommandLineOption cycleOption(QStringLiteral("cycle-open"),
                                         QStringLiteral("open shift 1"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("state file"),
                                       QStringLiteral("file"));
    const QCommandLineOption otherOption(QStringLiteral("other"),
                                         QStringLiteral("another storage and registration"));
    parser.addOptions({dirOption, modelOption, cycleOption, otherOption, outOption});
    parser.process(app);
    if (!parser.isSet(dirOption) || !parser.isSet(outOption))
        return failWith(QStringLiteral("--dir and --out are needed"));

    FrFixture fr;
    const QString fault = fr.start(parser.value(dirOption));
    if (!fault.isEmpty())
        return failWith(fault);
    EmuDevice device;
    if (parser.isSet(modelOption))
        device.model = QByteArray::fromHex(parser.value(modelOption).toLatin1());
    fr.emu->setDevice(device);
    const bool other = parser.isSet(otherOption);
    if (other) {
        EmuState state = fr.emu->state();
        state.serial = testsupport::OTHER_FS_SERIAL;
        fr.emu->setState(state);
    }
    const RegData reg =
        other ? testsupport::otherRegistration() : testsupport::sampleRegistration();
    const QDateTime now = QDateTime::currentDateTime();
    const fs::RepCode code = parser.isSet(cycleOption)
                                 ? fr.registerAndOpenCycle(now, reg)
                                 : fr.registerStorage(now, 0, 0, std::nullopt, reg);
    if (code != fs::REP_OK) {
        fr.stop();
        return failWith(QStringLiteral("the seed registration failed: 0x%1").arg(code, 0, 16));
    }
    fr.fr->close();
    EmuState state = fr.emu->state();
    state.archive.documentCommitted = nullptr;
    fr.stop();
    if (!state.save(parser.value(outOption)))
        return failWith(QStringLiteral("cannot write the emulator's state"));
    return 0;
}
