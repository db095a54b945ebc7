/*
 * Builds the starting state of an emulated register and answers device commands against it. The
 * constructor fills the model record, the firmware and the cashier catalogue; after that execute
 * is the way in, with a command code and its raw data. It clears the result and reply first, then
 * reads or changes the device's fields, so a later command sees what an earlier one left. A
 * refused command still counts as served: it returns true with a nonzero result, and false is kept
 * for an unserved code. Printing leaves entries in printJournal, and the counters code builds the
 * drawer reply.
 */
#include "emudevice.h"
#include "emubytes.h"
#include "emucounters.h"

#include <QDateTime>
#include <QTextCodec>
#include <QtEndian>
#include <QtNumeric>

#include <algorithm>

namespace {

using emubytes::le;

// Answers both a record or setting that is not there and parameters too short to hold their
// number.
const quint16 CODE_NO_DATA = 0x508;
const quint16 CODE_WRONG_PHASE = 0x502;
// The serial field of the model record (0x131).
const int MODEL_SERIAL_OFFSET = 6;
const int MODEL_SERIAL_SIZE = 20;
// The access prefix of a command: cashier byte and four password bytes.
const int PREFIX_SIZE = 5;

// Cuts a longer text and pads a shorter one with zero bytes, so the result has exactly the given
// size: "010" in 8 bytes is three characters and five zeros. The fields after it in a record then
// keep their offsets.
QByteArray fixed(const QByteArray &text, int size)
{
    QByteArray out = text.left(size);
    out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

// A byte past the end reads as 0, so a command with short data takes the path of a zero number
// instead of reading outside the array.
char byteAt(const QByteArray &data, int index)
{
    return index < data.size() ? data.at(index) : '\0';
}

// Takes the host's local date and time and counts them as if they were UTC. At 12:00 in a UTC+3
// zone this gives the seconds of 12:00 UTC, 10800 more than the real UnixTime.
qint64 wallClockAsUtc()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time(), Qt::UTC).toSecsSinceEpoch();
}

} // namespace

EmuDevice::EmuDevice()
{
    // Two and four bytes come before the serial, which puts it at MODEL_SERIAL_OFFSET (6), where
    // command 0x13F later replaces it. A change to the fields before it must change that offset
    // too.
    model = le<quint16>(7) + le<qint32>(1) + fixed(DEFAULT_SERIAL, 20) + fixed("EMU-01", 32)
            + fixed("010", 8);
    firmware = QByteArray::fromHex("020ac8");
    deviceSerial = "0123456789";
    QList<QByteArray> cashiers;
    for (int i = 1; i <= CASHIER_COUNT; ++i)
        cashiers << cashierRecord(i);
    // The records go in by rising number, so cashier n stands at index n - 1, as commands 0x101
    // and 0x102 expect.
    catalogues.insert(1, cashiers);
}

// Starts from a zeroed record and writes each field over it in place. The replaced length equals
// the length of the new text, so the record keeps its 345 bytes and the later fields do not move.
QByteArray EmuDevice::cashierRecord(int number)
{
    QByteArray record(CASHIER_RECORD_SIZE, '\0');
    record[0] = char(number);
    qToLittleEndian(quint32(0x0BADF000 + number), record.data() + 5);
    const QByteArray name = "cashier" + QByteArray::number(number);
    record.replace(13, name.size(), name);
    const QByteArray password = "Pw" + QByteArray::number(number * 7919);
    record.replace(301, password.size(), password);
    return record;
}

// The clocks keep the low 32 bits of the sum: added as unsigned, so that an offset of any
// size a state file holds wraps as they do rather than overflow.
quint32 EmuDevice::clock() const
{
    return quint32(quint64(wallClockAsUtc()) + quint64(clockOffset));
}

// Unlike clock(), starts from the host's real UnixTime, so the two differ by the host's zone
// offset while sharing clockOffset.
quint32 EmuDevice::utcClock() const
{
    return quint32(quint64(QDateTime::currentSecsSinceEpoch()) + quint64(clockOffset));
}

bool EmuDevice::execute(quint16 code, const QByteArray &data, quint16 &result, QByteArray &reply)
{
    result = 0;
    reply.clear();
    // The parameters follow the access prefix. The printing commands 0x1C3 to 0x1C8 below read
    // data itself from its first byte, since they are taken without a prefix.
    const QByteArray params = data.mid(PREFIX_SIZE);
    switch (code) {
    case 0x100:
        reply = le(cycleOpen) + le(cycleClose);
        return true;
    case 0x101: {
        // value() gives an empty list for an unknown catalogue and does not create it. Record
        // numbers start at 1, so 0 and any number past the end have no data.
        const QList<QByteArray> records = catalogues.value(quint8(byteAt(params, 0)));
        const int index = quint8(byteAt(params, 1));
        if (index < 1 || index > records.size())
            result = CODE_NO_DATA;
        else
            reply = records.at(index - 1);
        return true;
    }
    case 0x102: {
        // operator[] creates a missing catalogue, so the first write to it starts its list. The
        // record's first byte is its number: one within the list replaces that record, any other
        // is appended.
        QList<QByteArray> &records = catalogues[quint8(byteAt(params, 0))];
        const QByteArray record = params.mid(1);
        const int number = quint8(byteAt(record, 0));
        if (number >= 1 && number <= records.size())
            records[number - 1] = record;
        else
            records << record;
        return true;
    }
    case 0x103:
        reply = le(clock());
        return true;
    case 0x104:
        if (params.size() < 4) {
            result = CODE_NO_DATA;
            return true;
        }
        // Keeps the difference to the host's clock instead of the time itself, so the register
        // clock runs on after being set. With the host at 900, setting 1000 gives an offset of
        // 100; setting 800 gives -100.
        clockOffset = qint64(qFromLittleEndian<quint32>(params.constData())) - wallClockAsUtc();
        return true;
    case 0x131:
        reply = model;
        return true;
    case 0x132:
        reply = firmware + le(dsnValue) + deviceSerial;
        return true;
    case 0x133:
        reply = firmware;
        return true;
    case 0x13F: {
        // 1 to 20 ASCII digits; they become the model record's serial field.
        const bool digits = !params.isEmpty() && params.size() <= MODEL_SERIAL_SIZE
                            && std::all_of(params.cbegin(), params.cend(),
                                           [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) {
            result = CODE_WRONG_PHASE;
            return true;
        }
        serial = params;
        // The zero padding overwrites the whole field, so no digits of a longer earlier serial
        // remain. A model record too short to hold the field is left as it is.
        if (model.size() >= MODEL_SERIAL_OFFSET + MODEL_SERIAL_SIZE)
            model.replace(MODEL_SERIAL_OFFSET, MODEL_SERIAL_SIZE, fixed(params, MODEL_SERIAL_SIZE));
        return true;
    }
    case 0x140:
    case 0x1C1: {
        // Both pairs of setting commands share this code, and the command code picks the map. A
        // setting stored empty is answered with an empty reply and result 0, unlike a missing one.
        const QMap<quint8, QByteArray> &settings = code == 0x140 ? frSettings : printerSettings;
        const auto it = settings.constFind(quint8(byteAt(params, 0)));
        if (it == settings.constEnd())
            result = CODE_NO_DATA;
        else
            reply = *it;
        return true;
    }
    case 0x141:
    case 0x1C2: {
        QMap<quint8, QByteArray> &settings = code == 0x141 ? frSettings : printerSettings;
        settings.insert(quint8(byteAt(params, 0)), params.mid(1));
        return true;
    }
    case 0x1A2:
        reply = emucounters::drawerRecord(*this);
        return true;
    case 0x1A3:
    case 0x1A4: {
        if (params.size() < 8) {
            result = CODE_NO_DATA;
            return true;
        }
        const qint64 amount = qFromLittleEndian<qint64>(params.constData());
        const bool in = code == 0x1A3;
        // A payout may empty the drawer but not overdraw it: with 500 in cash, 500 is paid out and
        // 501 is refused.
        if (!in && amount > cash) {
            result = CODE_NOT_ENOUGH_CASH;
            return true;
        }
        // An amount that would carry a sum or the cash past its 64 bits is one the register
        // cannot take: refused, the drawer as it was.
        const int shift = in ? 0 : 1;
        // Index pairs into counts and sums: a cash-in uses 0 for the shift and 2 for the total, a
        // payout 1 and 3. A payout of 200 from 500 adds 200 to sums 1 and 3 and leaves 300 in
        // cash.
        const int total = in ? 2 : 3;
        qint64 shiftSum = 0;
        qint64 totalSum = 0;
        qint64 newCash = 0;
        if (qAddOverflow(sums[shift], amount, &shiftSum)
            || qAddOverflow(sums[total], amount, &totalSum)
            || (in ? qAddOverflow(cash, amount, &newCash) : qSubOverflow(cash, amount, &newCash))) {
            result = CODE_BAD_PARAMETER;
            return true;
        }
        // Reached once all three new values are known to fit, so the counts, sums and cash change
        // together or not at all.
        ++counts[shift];
        ++counts[total];
        sums[shift] = shiftSum;
        sums[total] = totalSum;
        cash = newCash;
        return true;
    }
    case 0x1B1:
    case 0x1B2:
        // Accepted with an empty reply; no field of the device changes.
        return true;
    case 0x1C0:
        // The status travels as the result code, with the reply left empty.
        result = printerStatus;
        return true;
    case 0x1C3: {
        // The 4-byte format head, then CP866.
        QTextCodec *codec = QTextCodec::codecForName("IBM 866");
        // The text is journalled decoded. Without the codec each byte is taken as one Latin-1
        // character, so the entry is still made.
        const QByteArray text = data.mid(4);
        printJournal << QStringLiteral("text:")
                            + (codec ? codec->toUnicode(text) : QString::fromLatin1(text));
        return true;
    }
    case 0x1C4:
        printJournal << QStringLiteral("raw:") + QString::fromLatin1(data.toHex());
        return true;
    case 0x1C5:
        printJournal << QStringLiteral("cut");
        return true;
    case 0x1C6:
        // Width and height are the first two little-endian 16-bit values, each 0 when the data
        // ends before it: the bytes 80 01 40 00 give "image:384x64".
        printJournal << QStringLiteral("image:%1x%2")
                            .arg(data.size() >= 2 ? qFromLittleEndian<quint16>(data.constData())
                                                  : 0)
                            .arg(data.size() >= 4 ? qFromLittleEndian<quint16>(data.constData() + 2)
                                                  : 0);
        return true;
    case 0x1C7:
        // The first byte is the number shown in the entry, the second is skipped, and the text
        // starts at the third.
        printJournal << QStringLiteral("barcode:%1:").arg(quint8(byteAt(data, 0)))
                            + QString::fromUtf8(data.mid(2));
        return true;
    case 0x1C8:
        printJournal << QStringLiteral("qr:") + QString::fromUtf8(data.mid(1));
        return true;
    default:
        return false;
    }
}
