#include "fr/fsprefix.h"

#include "fr/frmsg.h"

namespace {

// Catalogue 1 of the register holds the cashiers; its records carry the PIN at bytes 5-8 and
// the password at bytes 301-332.
const char CASHIER_CATALOGUE = 1;
const int RECORD_PIN_OFFSET = 5;
const int RECORD_PIN_SIZE = 4;
const int RECORD_PASSWORD_OFFSET = 301;
const int RECORD_PASSWORD_SIZE = 32;
// Data offsets of the catalogue read 0x101 and write 0x102: cashier prefix, catalogue number,
// then the record index (read) or the record itself (write).
const int CATALOGUE_OFFSET = 5;
const int WRITTEN_RECORD_OFFSET = 6;
const int PASSWORD_OFFSET = 1;
const int PASSWORD_SIZE = 4;

void blank(QByteArray &frame, int offset, int size)
{
    for (int i = offset; i < offset + size && i < frame.size(); ++i)
        frame[i] = '\0';
}

bool namesCashierCatalogue(const FsReq &req)
{
    const QByteArray data = req.data();
    return data.size() > CATALOGUE_OFFSET && data.at(CATALOGUE_OFFSET) == CASHIER_CATALOGUE;
}

void blankCashierRecord(QByteArray &frame, int recordOffset)
{
    blank(frame, recordOffset + RECORD_PIN_OFFSET, RECORD_PIN_SIZE);
    blank(frame, recordOffset + RECORD_PASSWORD_OFFSET, RECORD_PASSWORD_SIZE);
}

} // namespace

namespace fs {

PrefixForm prefixForm(quint16 code)
{
    switch (code) {
    case 0x04:
    case 0x11:
    case 0x13:
    case 0x15:
    case 0x17:
    case 0x18:
    case 0xA2:
    case 0x101:
    case 0x102:
    case 0x13F:
    case 0x140:
    case 0x141:
    case 0x1A3:
    case 0x1A4:
    case 0x1B1:
    case 0x1B2:
    case 0x1C1:
    case 0x1C2:
        return PrefixForm::Stored;
    case 0x40:
    case 0x41:
    case 0x43:
    case 0x105:
    case 0x106:
        return PrefixForm::Resolved;
    case 0x104:
        return PrefixForm::Clock;
    default:
        return PrefixForm::None;
    }
}

QByteArray maskedRequestFrame(const FsReq &req)
{
    QByteArray frame = req.toRawData();
    if (prefixForm(req.code()) != PrefixForm::None)
        blank(frame, FsMsg::HEADER_SIZE + PASSWORD_OFFSET, PASSWORD_SIZE);
    if (req.code() == 0x102 && namesCashierCatalogue(req))
        blankCashierRecord(frame, FsMsg::HEADER_SIZE + WRITTEN_RECORD_OFFSET);
    return frame;
}

QByteArray maskedReplyFrame(const QByteArray &raw, const FsReq &req)
{
    QByteArray frame = raw;
    if (req.code() == 0x101 && namesCashierCatalogue(req))
        blankCashierRecord(frame, FsMsg::HEADER_SIZE);
    return frame;
}

} // namespace fs
