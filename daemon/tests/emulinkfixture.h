#ifndef EMULINKFIXTURE_H
#define EMULINKFIXTURE_H

#include "fr/frwrapper.h"
#include "registeremulator.h"

#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A register emulator on a pseudo-terminal with an FsWrapper open on it, for the command
// tests of the storage families. The journal of the emulator is what the tests look at.
class EmuLinkFixture
{
public:
    bool start()
    {
        if (!dir_.isValid())
            return false;
        const QString link = dir_.filePath(QStringLiteral("ttyFR0"));
        emu_ = std::make_unique<RegisterEmulator>();
        if (!emu_->startThread(link))
            return false;
        fr_ = std::make_unique<FsWrapper>();
        return fr_->open(link);
    }

    void stop()
    {
        fr_.reset();
        emu_.reset();
    }

    RegisterEmulator &emu() { return *emu_; }
    FsWrapper &fr() { return *fr_; }

    // Changes the emulated storage between exchanges.
    template<typename Change>
    void storage(Change change)
    {
        EmuState state = emu_->state();
        change(state.storage);
        emu_->setState(state);
    }

    EmuStorage storage() const { return emu_->state().storage; }

    // The next answer to a command, once.
    void script(quint16 code, quint16 result, const QByteArray &data = QByteArray())
    {
        RegisterEmulator::Scripted s;
        s.result = result;
        s.data = data;
        emu_->setScripted(code, s);
    }

    // The codes of the requests the register received, in order.
    QList<quint16> codes() const
    {
        QList<quint16> out;
        for (const RegisterEmulator::JournalEntry &e : emu_->journal()) {
            if (isRequest(e))
                out << e.code;
        }
        return out;
    }

    // The data of the requests of one command, in order.
    QList<QByteArray> requests(quint16 code) const
    {
        QList<QByteArray> out;
        for (const RegisterEmulator::JournalEntry &e : emu_->journal()) {
            if (isRequest(e) && e.code == code)
                out << e.data;
        }
        return out;
    }

private:
    static bool isRequest(const RegisterEmulator::JournalEntry &e)
    {
        return e.direction == QLatin1String("in") && e.kind == QLatin1String("frame");
    }

    QTemporaryDir dir_;
    std::unique_ptr<RegisterEmulator> emu_;
    std::unique_ptr<FsWrapper> fr_;
};

#endif // EMULINKFIXTURE_H
