/*
 * Builds the commands that make a fiscal document in the storage and reads back its numbers. A
 * document runs in steps that the caller must keep in order: a start command, its records through
 * sendDocumentStlv in one or more 0x07 blocks, then the matching commit, which returns the
 * document number and fiscal sign. Receipts and corrections have separate starts but share
 * receiptCommit. The methods here do not record which document is open, so the caller has to pair
 * start and commit itself.
 */
#include "fr/frwrapper.h"

#include "data/regnumber.h"
#include "fr/frbytes.h"
#include "utils/fixnumber.h"
#include "utils/formatutils.h"
#include "utils/inn.h"
#include "utils/loghelpers.h"

#include <QDebug>

using frbytes::leBytes;
using frbytes::lePartialField;

namespace {

const FsRwTimeout REGISTRATION_START_TIMEOUT{20000, 1000};
const FsRwTimeout DOCUMENT_TIMEOUT{30000, 1000};
const FsRwTimeout LONG_TIMEOUT{60000, 1000};
const FsRwTimeout CANCEL_TIMEOUT{2000, 1000};
// The storage takes at most this many bytes of records in one 0x07.
const int DOCUMENT_BLOCK_SIZE = 1024;
const int RECEIPT_RESULT_SIZE = 10;
const quint8 OFFLINE_MODE_BIT = 0x02;
const char OFFLINE_OFD_INN[] = "000000000000";
const char CLEAN_DEBUG_FS_KEY = 0x16;
const int PASSWORD_OFFSET = 1;
const int PASSWORD_SIZE = 4;

char flag(bool value)
{
    return value ? char(1) : char(0);
}

// The shift or receipt number (16-bit), document number and fiscal sign that open a reply of
// 0x12, 0x14 and 0x16, read from the bytes the reply holds.
void readNumbers(const QByteArray &data, quint16 &first, qint32 &docNumber, quint32 &fiscalCode)
{
    first = lePartialField<quint16>(data, 0);
    docNumber = lePartialField<qint32>(data, 2);
    fiscalCode = lePartialField<quint32>(data, 6);
}

} // namespace

fs::RepCode FsWrapper::registrationStart(quint8 kind, quint8 version, bool print)
{
    const FsReq req(kind, version, quint8(flag(print)), cashier_, password_);
    FsRep rep;
    return exec(req, rep, REGISTRATION_START_TIMEOUT);
}

fs::RepCode FsWrapper::registrationCommit(const QDateTime &dt, const Inn &ownerInn,
                                          const RegNumber &regNumber, quint8 taxes, quint8 mode,
                                          quint8 extMode, const Inn &ofdInn, qint32 &docNumber,
                                          quint32 &fiscalCode,
                                          const std::optional<quint32> &reasons)
{
    QByteArray params = fs::toFsDateTime(dt) + ownerInn.toFsBytes() + regNumber.toFsBytes();
    params.append(char(taxes)).append(char(mode)).append(char(extMode));
    // With bit 0x02 set in mode, as in 0x03, ofdInn is ignored and twelve zero digits fill its
    // field.
    params += (mode & OFFLINE_MODE_BIT) ? QByteArray(OFFLINE_OFD_INN) : ofdInn.toFsBytes();
    // An absent value leaves the command four bytes shorter, while a present value of 0 is still
    // sent.
    if (reasons.has_value())
        params += leBytes(*reasons);
    FsRep rep;
    const fs::RepCode code = command(0xA3, params, rep, DOCUMENT_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    // The storage has already accepted the commit here, so an error from parsing its reply does
    // not mean that the registration failed.
    return fromParsingRes(rep.getDocResult(docNumber, fiscalCode));
}

fs::RepCode FsWrapper::cycleOpenStart(const QDateTime &dt, bool print)
{
    return command(0x11, fs::toFsDateTime(dt) + flag(print), DOCUMENT_TIMEOUT);
}

fs::RepCode FsWrapper::cycleOpenCommit(quint16 &cycle, qint32 &docNumber, quint32 &fiscalCode)
{
    FsRep rep;
    const fs::RepCode code = command(0x12, QByteArray(), rep, DOCUMENT_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    readNumbers(rep.data(), cycle, docNumber, fiscalCode);
    return code;
}

fs::RepCode FsWrapper::cycleCloseStart(const QDateTime &dt, bool print)
{
    return command(0x13, fs::toFsDateTime(dt) + flag(print), DOCUMENT_TIMEOUT);
}

// The reply has one more byte at offset 10, right after the ten that readNumbers takes; it is
// widened to 32 bits. When the command fails, the outputs keep their old values.
fs::RepCode FsWrapper::cycleCloseCommit(quint16 &cycle, qint32 &docNumber, quint32 &fiscalCode,
                                        quint32 &flag)
{
    FsRep rep;
    const fs::RepCode code = command(0x14, QByteArray(), rep, DOCUMENT_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    readNumbers(rep.data(), cycle, docNumber, fiscalCode);
    flag = lePartialField<quint8>(rep.data(), 10);
    return code;
}

fs::RepCode FsWrapper::receiptKindStart(quint16 code, const QDateTime &dt, bool print,
                                        bool secondFlag)
{
    // secondFlag wins over print: the byte is 3 whenever it is set, otherwise 1 or 0 from print.
    const char kind = secondFlag ? char(3) : flag(print);
    const QByteArray params = fs::toFsDateTime(dt) + kind;
    QByteArray shown = cashierPrefix(code) + params;
    // Only the copy for the log is blanked; params go out untouched. The offsets rely on
    // cashierPrefix putting the password in bytes 1 to 4, so a change to that layout must be
    // matched here to keep the password out of the log.
    shown.replace(PASSWORD_OFFSET, PASSWORD_SIZE, QByteArray(PASSWORD_SIZE, '\0'));
    qWarning().noquote() << "Document start" << QString::number(code, 16) << "cashier" << cashier_
                         << logbinary(shown);
    return command(code, params, DOCUMENT_TIMEOUT);
}

fs::RepCode FsWrapper::receiptStart(const QDateTime &dt, bool print, bool secondFlag)
{
    return receiptKindStart(0x15, dt, print, secondFlag);
}

fs::RepCode FsWrapper::correctionStart(const QDateTime &dt, bool print, bool secondFlag)
{
    return receiptKindStart(0x17, dt, print, secondFlag);
}

fs::RepCode FsWrapper::receiptCommit(const QDateTime &dt, quint8 operationType,
                                     const FixNumber &total, quint16 &receiptNumber,
                                     qint32 &docNumber, quint32 &fiscalCode)
{
    // Zeroed before the first check, so each failing return, including the refused total, leaves
    // no numbers of an earlier receipt.
    receiptNumber = 0;
    docNumber = 0;
    fiscalCode = 0;
    bool fits = false;
    const QByteArray totalBytes = FormatUtils::fixNumberToBytes(total, &fits);
    // The storage would sign a receipt without its total: refuse before anything goes out.
    if (!fits || totalBytes.isEmpty()) {
        qWarning().noquote() << "Receipt total" << total.toString() << "does not fit 5 bytes";
        return fs::REP_TOO_LARGE;
    }
    FsRep rep;
    const fs::RepCode code = command(0x16, fs::toFsDateTime(dt) + char(operationType) + totalBytes,
                                     rep, DOCUMENT_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    // The storage has answered OK by now, so the receipt may exist although the caller gets an
    // error and zero numbers; the code alone is no ground for issuing it again.
    if (data.size() != RECEIPT_RESULT_SIZE) {
        qWarning().noquote() << "Receipt commit reply size" << data.size() << "expected"
                             << RECEIPT_RESULT_SIZE;
        return fs::REP_BAD_DATA;
    }
    readNumbers(data, receiptNumber, docNumber, fiscalCode);
    return code;
}

fs::RepCode FsWrapper::calcReportStart(const QDateTime &dt, bool print)
{
    return command(0x18, fs::toFsDateTime(dt) + flag(print), DOCUMENT_TIMEOUT);
}

// This reply has no leading 16-bit number, so readNumbers does not fit: three 32-bit fields at 0,
// 4 and 8 are followed by a three-byte date at 12.
fs::RepCode FsWrapper::calcReportCommit(quint32 &docNumber, quint32 &fiscalCode,
                                        quint32 &notSentDocs, QDate &firstNotSentDate)
{
    FsRep rep;
    const fs::RepCode code = command(0x19, QByteArray(), rep, DOCUMENT_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    docNumber = lePartialField<quint32>(data, 0);
    fiscalCode = lePartialField<quint32>(data, 4);
    notSentDocs = lePartialField<quint32>(data, 8);
    firstNotSentDate = fs::fromFsDate(data.mid(12, 3));
    return code;
}

fs::RepCode FsWrapper::fsCloseStart(bool print)
{
    return command(0x04, QByteArray(1, flag(print)), DOCUMENT_TIMEOUT);
}

fs::RepCode FsWrapper::fsCloseCommit(const QDateTime &dt, const RegNumber &regNumber,
                                     qint32 &docNumber, quint32 &fiscalCode)
{
    FsRep rep;
    const fs::RepCode code =
        command(0x05, fs::toFsDateTime(dt) + regNumber.toFsBytes(), rep, LONG_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getDocResult(docNumber, fiscalCode));
}

fs::RepCode FsWrapper::cancelDocument()
{
    return command(0x06, QByteArray(), CANCEL_TIMEOUT);
}

// Sends the bytes as given, without a size check, so keeping within the 1024-byte block is up to
// the caller.
fs::RepCode FsWrapper::sendDocumentData(const QByteArray &data)
{
    return command(0x07, data, LONG_TIMEOUT);
}

// Packs whole records greedily in list order and never splits one. Records of 600, 400 and 100
// bytes give a block of 1000, since 1100 would pass 1024, then one of 100. An empty list sends
// nothing and returns REP_OK. On a failure the blocks before it have already gone out.
fs::RepCode FsWrapper::sendDocumentStlv(const Tlv::Stlv &tlvs)
{
    QByteArray block;
    for (const Tlv &tlv : tlvs) {
        if (block.size() + tlv.rawSize() <= DOCUMENT_BLOCK_SIZE) {
            block += tlv.toRawData();
            continue;
        }
        // The block is still empty when the very first record exceeds the limit on its own; the
        // check keeps an empty 0x07 from going out ahead of it.
        if (!block.isEmpty()) {
            const fs::RepCode code = sendDocumentData(block);
            if (code != fs::REP_OK)
                return code;
        }
        block = tlv.toRawData();
    }
    if (block.isEmpty())
        return fs::REP_OK;
    return sendDocumentData(block);
}

fs::RepCode FsWrapper::cleanDebugFs()
{
    // Logged before the command, so the attempt is on record whatever the storage answers.
    qWarning().noquote() << "FS_CLEAN";
    return command(0x60, QByteArray(1, CLEAN_DEBUG_FS_KEY), LONG_TIMEOUT);
}
