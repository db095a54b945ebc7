#ifndef EMUARCHIVE_H
#define EMUARCHIVE_H

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>

struct EmuState;

// One signed document of the emulated storage's archive.
struct EmuDocument
{
    quint32 number = 0;
    quint8 type = 0;
    QDateTime dt;
    quint32 fiscalSign = 0;
    // The archive body that 0x40 answers after the type and ticket bytes.
    QByteArray body;
    // The raw records: those the document received, then those the register added.
    QByteArray records;
    // The operator's receipt as 0x41 answers it (27 bytes); empty while none came.
    QByteArray ticket;
};

// One registration or re-registration.
struct EmuRegistration
{
    quint32 docNumber = 0;
    // The report body that 0x43 answers, in registration-result order.
    QByteArray report;
    // The raw records of its parameters: those it received, then those the register added.
    QByteArray records;
};

// The documents of the emulated fiscal storage: the one open document, the signed archive, the
// registrations and the shift counters. The document commands and archive reads run on it
// through execute(), which keeps the phase, shift flag and last document of the state in step.
struct EmuArchive
{
    // Called on the serving thread, under the emulator's lock, with the number and the raw
    // records of every document the storage signs; it must not call back into the emulator.
    using CommitHook = std::function<void(quint32 number, const QByteArray &records)>;

    static constexpr quint16 CODE_BAD_REQUEST = 0x501;
    static constexpr quint16 CODE_WRONG_PHASE = 0x502;
    static constexpr quint16 CODE_NO_DATA = 0x508;
    static constexpr int REGISTRATIONS_TOTAL = 30;
    // The largest reply of 0x46 but for a single record that is larger.
    static constexpr int TLV_BLOCK_SIZE = 512;

    // The document open in the storage: its archive type (0 when none), the command that
    // started it, the start's date-time, print flag and registration kind, and its records.
    quint8 openType = 0;
    quint16 openStart = 0;
    QDateTime openDt;
    bool openPrint = false;
    quint8 openKind = 0;
    QByteArray openRecords;

    QMap<quint32, EmuDocument> documents;
    QList<EmuRegistration> registrations;
    int registrationsLeft = REGISTRATIONS_TOTAL;
    quint16 cycle = 0;
    quint16 receiptsInCycle = 0;
    // The register's serial number that registrations record (1013).
    QString registerSerial = QStringLiteral("0000000000123456");

    // The document that 0x45 opened for reading and the offset of its next record; transient.
    quint32 readNumber = 0;
    int readOffset = -1;

    CommitHook documentCommitted;

    // Serves a document or archive command on the state's archive; false for a code it does
    // not serve. Signed documents print their number into the print journal when asked to.
    static bool execute(EmuState &state, QStringList &printJournal, quint16 code,
                        const QByteArray &data, quint16 &result, QByteArray &reply);

    // Sets the operator's receipt of a signed document; false when there is no such document.
    bool setTicket(quint32 number, const QDateTime &dt, const QByteArray &sign);

    // The record of a tag among raw records, the last one of the tag; empty when none.
    static QByteArray findRecord(const QByteArray &records, quint16 tag);
    // The raw records split into whole records.
    static QList<QByteArray> splitRecords(const QByteArray &records);

    QJsonObject toJson() const;
    // The archive of a state file; a missing or broken object gives an empty archive.
    static EmuArchive fromJson(const QJsonObject &o);
};

#endif // EMUARCHIVE_H
