#ifndef EMUDEVICE_H
#define EMUDEVICE_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The register itself behind the emulated storage: its identity, clock, cashier catalogue,
// settings, printer status and cash drawer. Tests read and set the fields directly.
struct EmuDevice
{
    static constexpr int CASHIER_COUNT = 20;
    static constexpr int CASHIER_RECORD_SIZE = 345;
    static constexpr quint16 CODE_NOT_ENOUGH_CASH = 0x128;
    // A parameter the register cannot take, such as a cash-in past the drawer's sums.
    static constexpr quint16 CODE_BAD_PARAMETER = 0x509;
    // The register's serial number: its model record's and the one its storage's registrations
    // record, so that a registration made on the emulator leaves a register of its own storage.
    static constexpr char DEFAULT_SERIAL[] = "0000000000123456";

    EmuDevice();

    // The last shift open and close times (0x100) as UnixTime of the instant, by the register
    // clock; 0 means none.
    quint32 cycleOpen = 0;
    quint32 cycleClose = 0;
    // The register clock is the host's wall clock plus this many seconds.
    qint64 clockOffset = 0;
    QByteArray model;
    QByteArray firmware;
    qint64 dsnValue = 0;
    QByteArray deviceSerial;
    QByteArray serial;
    // Catalogue number to its records; catalogue 1 holds the cashiers.
    QMap<quint8, QList<QByteArray>> catalogues;
    QMap<quint8, QByteArray> frSettings;
    QMap<quint8, QByteArray> printerSettings;
    // The result of 0x1C0.
    quint16 printerStatus = 0;
    // Counts and sums in kopecks: shift cash-ins, shift payouts, total cash-ins, total payouts.
    quint16 counts[4] = {0, 0, 0, 0};
    qint64 sums[4] = {0, 0, 0, 0};
    qint64 cash = 0;
    // What the printer printed, one entry a command: "text:" and the decoded text, "image:WxH",
    // "barcode:N:" and the text, "qr:" and the text, "cut", "raw:" and the bytes in hex.
    QStringList printJournal;

    // The register clock: the wall clock plus the offset, its seconds counted as UTC.
    quint32 clock() const;
    // The instant the register clock shows, as UnixTime: the host's plus the offset. The shift's
    // times are kept so, as a client reads them (UTC), whatever the host's time zone.
    quint32 utcClock() const;

    // Answers a device command; false for a code this part of the register does not serve.
    bool execute(quint16 code, const QByteArray &data, quint16 &result, QByteArray &reply);

    // A cashier record: number, PIN at bytes 5-8, name, password at bytes 301-332.
    static QByteArray cashierRecord(int number);
};

#endif // EMUDEVICE_H
