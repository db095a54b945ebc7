// The register itself: shift times, catalogues, clock, identity, settings, cash drawer and
// printer.
#include "fr/frwrapper.h"

#include "data/cashstatusdata.h"
#include "fr/frbytes.h"
#include "print/printbitmap.h"
#include "utils/cp866.h"
#include "utils/fixnumber.h"

#include <QDebug>

using frbytes::leBytes;
using frbytes::leField;

namespace {

const FsRwTimeout SHORT_TIMEOUT{2000, 1000};
const FsRwTimeout DEVICE_TIMEOUT{5000, 1000};
const FsRwTimeout CYCLE_TIMEOUT{30000, 1000};
// A text up to this long goes in one 0x1C3; a longer one is cut at the last line feed at or
// before this index.
const int PRINT_PIECE_SIZE = 2000;
const quint8 PLACEMENT_FLAG = 0x10;

// Packs both arguments into the single byte that the image, barcode and QR commands carry:
// alignment 2 with the flag becomes 0x12, without it stays 0x02. Bit 0x10 belongs to the flag, so
// alignments must stay below it.
quint8 placement(quint8 alignment, bool flag)
{
    return flag ? quint8(alignment | PLACEMENT_FLAG) : alignment;
}

QString versionString(quint8 major, quint8 minor, quint8 build)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build);
}

} // namespace

// Reads two 32-bit times of four bytes each. Both outputs are reset first, so after a failure they
// are null rather than left over from an earlier call.
fs::RepCode FsWrapper::readCycleDts(QDateTime &open, QDateTime &close)
{
    open = QDateTime();
    close = QDateTime();
    FsRep rep;
    const fs::RepCode code = command(0x100, QByteArray(), rep, CYCLE_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    const quint32 openTime = leField<quint32>(data, 0);
    const quint32 closeTime = leField<quint32>(data, 4);
    // Zero stands for no time and leaves the null QDateTime; converted, it would pass for a valid
    // 1 January 1970. Unlike the clock in readDt, these values stay marked as UTC.
    if (openTime != 0)
        open = QDateTime::fromSecsSinceEpoch(openTime, Qt::UTC);
    if (closeTime != 0)
        close = QDateTime::fromSecsSinceEpoch(closeTime, Qt::UTC);
    return code;
}

fs::RepCode FsWrapper::readDirectory(quint8 catalogue, quint8 index, QByteArray &record)
{
    record.clear();
    FsRep rep;
    QByteArray params;
    params.append(char(catalogue)).append(char(index));
    const fs::RepCode code = command(0x101, params, rep, DEVICE_TIMEOUT);
    if (code == fs::REP_OK)
        record = rep.data();
    return code;
}

fs::RepCode FsWrapper::writeDirectory(quint8 catalogue, const QByteArray &record)
{
    return command(0x102, QByteArray(1, char(catalogue)) + record, DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::readDt(QDateTime &clock)
{
    clock = QDateTime();
    FsRep rep;
    const fs::RepCode code = command(0x103, QByteArray(), rep, DEVICE_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    // The register counts its own wall-clock time; shown as local time, not shifted.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(leField<quint32>(rep.data(), 0), Qt::UTC);
    // Keeps the date and time digits of the UTC value and relabels them as local, so 3600 reads
    // 01:00 in whichever zone the daemon runs. A toLocalTime() here would add the zone's offset on
    // top.
    clock = QDateTime(utc.date(), utc.time(), Qt::LocalTime);
    qWarning().noquote() << "Register clock" << clock << clock.toString(Qt::ISODate)
                         << clock.timeSpec();
    return code;
}

// Splits one reply by fixed offsets: three version bytes, a 64-bit value at 3 to 10 and the
// remainder from 11 as deviceSerial. Only deviceSerial is reset up front; after a failure the
// other outputs keep what the caller had in them.
fs::RepCode FsWrapper::readDsn(QString &versionText, quint32 &versionCode, qint64 &value,
                               QByteArray &deviceSerial)
{
    deviceSerial.clear();
    FsRep rep;
    const fs::RepCode code = command(0x132, QByteArray(), rep, DEVICE_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    const quint8 major = leField<quint8>(data, 0);
    const quint8 minor = leField<quint8>(data, 1);
    const quint8 build = leField<quint8>(data, 2);
    versionText = versionString(major, minor, build);
    // One byte per part makes the codes compare in version order: 1.2.3 gives 0x010203, which is
    // below 0x010300 for 1.3.0.
    versionCode = (quint32(major) << 16) | (quint32(minor) << 8) | quint32(build);
    value = leField<qint64>(data, 3);
    deviceSerial = data.mid(11);
    return code;
}

fs::RepCode FsWrapper::readFirmwareVersion(QString &version)
{
    version.clear();
    FsRep rep;
    const fs::RepCode code = command(0x133, QByteArray(), rep, SHORT_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    // The three at() calls below need these bytes; a reply of another length is reported as a
    // wrong model instead of being read as a version.
    if (data.size() != 3)
        return fs::REP_BAD_MODEL;
    version = versionString(quint8(data.at(0)), quint8(data.at(1)), quint8(data.at(2)));
    return code;
}

// Common read for register and printer settings: code is the command to send, not a result, and
// number goes out as its one parameter byte. The value is handed over as raw bytes for the caller
// to interpret.
fs::RepCode FsWrapper::readSetting(quint16 code, quint8 number, QByteArray &value)
{
    value.clear();
    FsRep rep;
    const fs::RepCode result = command(code, QByteArray(1, char(number)), rep, DEVICE_TIMEOUT);
    if (result == fs::REP_OK)
        value = rep.data();
    return result;
}

fs::RepCode FsWrapper::readFrSettings(quint8 number, QByteArray &value)
{
    return readSetting(0x140, number, value);
}

fs::RepCode FsWrapper::writeFrSettings(quint8 number, const QByteArray &value)
{
    return command(0x141, QByteArray(1, char(number)) + value, DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::readCashStatus(CashStatusData &cash)
{
    FsRep rep;
    const fs::RepCode code = command(0x1A2, QByteArray(), rep, DEVICE_TIMEOUT);
    // Whatever the result: after a failure the reply holds no data and every field is 0.
    cash = CashStatusData();
    cash.parseFsData(rep.data());
    return code;
}

fs::RepCode FsWrapper::cashIn(const FixNumber &amount)
{
    return command(0x1A3, leBytes(amount.value()), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::cashOut(const FixNumber &amount)
{
    return command(0x1A4, leBytes(amount.value()), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::send1B1(quint8 kind, const QByteArray &data)
{
    return command(0x1B1, QByteArray(1, char(kind)) + data, DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::send1B2(qint32 value)
{
    return command(0x1B2, leBytes(value), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::getPrinterStatus()
{
    return command(0x1C0, QByteArray(), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::readPrinterSettings(quint8 number, QByteArray &value)
{
    return readSetting(0x1C1, number, value);
}

fs::RepCode FsWrapper::writePrinterSettings(quint8 number, const QByteArray &value)
{
    return command(0x1C2, QByteArray(1, char(number)) + value, DEVICE_TIMEOUT);
}

// Sends the text in pieces, repeating the four format bytes before each, since every 0x1C3 is a
// command of its own. A failure stops the run, but pieces before it have already gone out, so
// repeating the whole call would send them twice.
fs::RepCode FsWrapper::printLines(quint8 lineSpacing, quint8 alignment, quint8 font, quint8 style,
                                  const QString &text)
{
    QByteArray head;
    head.append(char(lineSpacing)).append(char(alignment)).append(char(font)).append(char(style));
    const auto send = [&](const QString &piece) {
        return command(0x1C3, head + cp866::encode(piece), DEVICE_TIMEOUT);
    };
    QString rest = text;
    while (rest.size() >= PRINT_PIECE_SIZE) {
        // With 2500 characters and the last line feed in range at 1990, characters 0 to 1989 go
        // first and the 509 after the line feed go once the loop ends.
        const int cut = rest.lastIndexOf(QLatin1Char('\n'), PRINT_PIECE_SIZE);
        // A run without a line feed goes whole.
        if (cut < 0)
            return send(rest);
        const fs::RepCode code = send(rest.left(cut));
        if (code != fs::REP_OK)
            return code;
        // The line feed at the cut goes into neither piece. Skipping it also shortens rest on
        // every pass, even for a cut at 0, so the loop ends.
        rest = rest.mid(cut + 1);
        // Nothing is left when the cut was the text's final character; without this return the
        // last send would issue a 0x1C3 with no text.
        if (rest.isEmpty())
            return fs::REP_OK;
    }
    return send(rest);
}

fs::RepCode FsWrapper::sendPrinterCmd(const QByteArray &data)
{
    return command(0x1C4, data, DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::cutPaper()
{
    return command(0x1C5, QByteArray(), DEVICE_TIMEOUT);
}

// Width and height take 16 bits each, so neither may exceed 65535; the placement byte and the
// bitmap data follow them.
fs::RepCode FsWrapper::printImage(quint8 alignment, bool flag, const PrintBitmap &bitmap)
{
    QByteArray params = leBytes(quint16(bitmap.width())) + leBytes(quint16(bitmap.height()));
    params.append(char(placement(alignment, flag)));
    return command(0x1C6, params + bitmap.data(), DEVICE_TIMEOUT);
}

// The text goes out as UTF-8 here and in printQrCode, whereas printLines encodes to CP866.
fs::RepCode FsWrapper::printBarcode(quint8 symbology, quint8 alignment, bool flag,
                                    const QString &text)
{
    QByteArray params;
    params.append(char(symbology)).append(char(placement(alignment, flag)));
    return command(0x1C7, params + text.toUtf8(), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::printQrCode(quint8 alignment, bool flag, const QString &text)
{
    return command(0x1C8, QByteArray(1, char(placement(alignment, flag))) + text.toUtf8(),
                   DEVICE_TIMEOUT);
}
