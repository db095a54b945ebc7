#ifndef EMUSTATE_H
#define EMUSTATE_H

#include "emuarchive.h"
#include "emustorage.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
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
    // Records of the register's cashier table by number, for the entries that differ from the
    // emulator's own (seeded, or written by a client).
    QMap<int, QByteArray> cashiers;
    // The register's model record (0x131) when it is not the emulator's own; empty for that.
    QByteArray model;
    // The register's cash drawer as 0x1A2 answers it, once a document or a cash-in or payout
    // moved it; empty for the emulator's own.
    QByteArray drawer;
    // The register's clock: how many seconds it is ahead of the host's (behind when negative);
    // and the times of the last shift open and close it keeps (0x100), as UnixTime; 0 for none.
    qint64 clockOffset = 0;
    quint32 cycleOpenTime = 0;
    quint32 cycleCloseTime = 0;

    // A missing file gives the defaults. So does one that exists but holds no state of the
    // emulator (it cannot be read, is not JSON, or a member is of another type or outside its
    // type's range), and error, when given, names the file and what is wrong with it.
    static EmuState load(const QString &path, QString *error = nullptr);
    // The file's JSON object; keys it lacks keep their defaults. A member of another type, or
    // a number outside its type's range, gives the defaults, and error (when given) names the
    // first such member by its path ("archive.documents[0].number: ...").
    static EmuState fromJson(const QJsonObject &o, QString *error = nullptr);
    QJsonObject toJson() const;
    // Written through a save file, so that a crash never leaves half a state.
    bool save(const QString &path) const;

    // The archive fixture (EmuArchive::makeFixture) as a state of its own.
    static EmuState archiveFixture(const EmuRegistrationData &reg = EmuRegistrationData(),
                                   const QDateTime &now = QDateTime::currentDateTime());

    // The 30 bytes of the storage status reply (0x30).
    QByteArray statusReply() const;
};

#endif // EMUSTATE_H
