#ifndef EMUSTATE_H
#define EMUSTATE_H

#include "emuarchive.h"
#include "emustorage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What the emulated fiscal storage remembers between runs: its phase, serial number, last
// document and its documents. Kept as JSON in the state file.
struct EmuState
{
    quint8 phase = 1;
    QString serial = QStringLiteral("0000000000000001");
    quint32 lastDocument = 0;
    QDateTime lastDocumentDt;
    bool cycleOpen = false;
    quint8 currentDocument = 0;
    quint8 warnings = 0;
    EmuArchive archive;
    // Status, counters and queues of the storage.
    EmuStorage storage;

    // A missing or unreadable file gives the defaults.
    static EmuState load(const QString &path);
    // Written through a save file, so that a crash never leaves half a state.
    bool save(const QString &path) const;

    // The archive fixture (EmuArchive::makeFixture) as a state of its own.
    static EmuState archiveFixture(const EmuRegistrationData &reg = EmuRegistrationData(),
                                   const QDateTime &now = QDateTime::currentDateTime());

    // The 30 bytes of the storage status reply (0x30).
    QByteArray statusReply() const;
};

#endif // EMUSTATE_H
