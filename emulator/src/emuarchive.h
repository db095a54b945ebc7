#ifndef EMUARCHIVE_H
#define EMUARCHIVE_H

#include "emudevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>

class EmuJsonReader;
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

// The registration that the archive fixture makes: the values of its commit and the texts of the
// records sent before it. The defaults are a valid registration of the emulator's register.
struct EmuRegistrationData
{
    QString ownerInn = QStringLiteral("1234567894");
    QString regNumber = QStringLiteral("0000000001034770");
    QString ofdInn = QStringLiteral("7704211201");
    quint8 taxes = 0x21;
    quint8 mode = 0;
    QString ownerName = QStringLiteral("ООО Ромашка");
    QString address = QStringLiteral("г. Москва, ул. Тверская, 1");
    QString place = QStringLiteral("Магазин");
    QString ofdName = QStringLiteral("Оператор");
    QString ftsSite = QStringLiteral("www.nalog.gov.ru");
    QString email = QStringLiteral("shop@example.org");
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
    QString registerSerial = QString::fromLatin1(EmuDevice::DEFAULT_SERIAL);

    // The documents of the archive fixture, by number: each kind once, the registration, the
    // first shift-open report, the first receipt and the re-registration with the operator's
    // receipt, the others without. Shift 2 stays open.
    enum FixtureDocument : quint32 {
        FIXTURE_REGISTRATION = 1,
        FIXTURE_CYCLE_OPEN = 2,
        FIXTURE_RECEIPT_TICKET = 3,
        FIXTURE_RECEIPT = 4,
        FIXTURE_CORRECTION = 5,
        FIXTURE_CALC_REPORT = 6,
        FIXTURE_CYCLE_CLOSE = 7,
        FIXTURE_REREGISTRATION = 8,
        FIXTURE_SECOND_CYCLE_OPEN = 9,
        FIXTURE_FOSA = 10,
        FIXTURE_CORRECTION_FOSA = 11,
        FIXTURE_LAST = 11
    };
    static constexpr int FIXTURE_REGISTRATIONS = 2;
    // The total of every receipt of the fixture, in kopecks.
    static constexpr qint64 FIXTURE_TOTAL = 15000;

    // The document that 0x45 opened for reading and the offset of its next record; transient.
    quint32 readNumber = 0;
    int readOffset = -1;

    CommitHook documentCommitted;

    // Serves a document or archive command on the state's archive; false for a code it does
    // not serve. Signed documents print their number into the print journal when asked to.
    static bool execute(EmuState &state, QStringList &printJournal, quint16 code,
                        const QByteArray &data, quint16 &result, QByteArray &reply);

    // Makes the archive fixture in the state's storage, made anew, through its own document
    // commands (the commit hook is not called): the registration three days before now, shift 1
    // with its documents, the re-registration a day before now and shift 2. The state is then
    // fiscalised with FIXTURE_LAST documents and FIXTURE_REGISTRATIONS registrations, the
    // storage's registration count and counters in step. The serial numbers and the rest of
    // the state stay.
    static void makeFixture(EmuState &state, const EmuRegistrationData &reg, const QDateTime &now);

    // Moves registration number (1 for the first) and its document to the wall-clock time dt:
    // the report, the document's date, body and date record. False when there is none.
    bool setRegistrationDt(int number, const QDateTime &dt);

    // Sets the operator's receipt of a signed document; false when there is no such document.
    bool setTicket(quint32 number, const QDateTime &dt, const QByteArray &sign);

    // The record of a tag among raw records, the last one of the tag; empty when none.
    static QByteArray findRecord(const QByteArray &records, quint16 tag);
    // The raw records split into whole records.
    static QList<QByteArray> splitRecords(const QByteArray &records);

    QJsonObject toJson() const;
    // The archive of a state file; a missing object gives an empty archive, a member of another
    // type or outside its type's range the reader's error.
    static EmuArchive fromJson(const EmuJsonReader &r);
};

#endif // EMUARCHIVE_H
