#ifndef EMULINKFIXTURE_H
#define EMULINKFIXTURE_H

#include "tests/frfixture.h"

#include <QTemporaryDir>

// The register fixture in a folder of its own, for the command tests of the storage families,
// with access to the emulated storage between exchanges.
class EmuLinkFixture
{
public:
    bool start() { return dir_.isValid() && fx_.start(dir_.path()).isEmpty(); }
    void stop() { fx_.stop(); }

    RegisterEmulator &emu() { return *fx_.emu; }
    FsWrapper &fr() { return *fx_.fr; }

    // Changes the emulated storage between exchanges.
    template<typename Change>
    void storage(Change change)
    {
        EmuState state = fx_.emu->state();
        change(state.storage);
        fx_.emu->setState(state);
    }

    EmuStorage storage() const { return fx_.emu->state().storage; }

    // The next answer to a command, once.
    void script(quint16 code, quint16 result, const QByteArray &data = QByteArray())
    {
        fx_.script(code, result, data);
    }

    QList<quint16> codes() const { return fx_.codes(); }
    QList<QByteArray> requests(quint16 code) const { return fx_.requests(code); }

private:
    QTemporaryDir dir_;
    FrFixture fx_;
};

#endif // EMULINKFIXTURE_H
