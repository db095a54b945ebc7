/*
 * Reads documents, operator tickets and registration parameters from the storage's archive, and
 * asks the register to print them. The methods put their numbers into the command data in
 * little-endian order, run them through command and decode the payload once the reply code allows
 * it. findLastDocument repeats findDocument backwards from a number. readRegDoc takes the document
 * type from findRegDocument and the contents from readRegParams, which asks for one tag at a time.
 * readTlvDoc needs its start command before the block commands, since these carry no document
 * number.
 */
#include "fr/frwrapper.h"

#include "data/coreapiresult.h"
#include "data/regdata.h"
#include "docs/regdoc.h"
#include "docs/reregdoc.h"
#include "fr/frbytes.h"
#include "fs/fsfullstatus.h"
#include "utils/loghelpers.h"

#include <QDataStream>
#include <QDebug>
#include <QSet>

using frbytes::leBytes;
using frbytes::lePartialField;

// Records are collected in this order. Each tag costs one exchange, so a full read of the list
// makes 31.
const QList<quint16> FfdTagList = {1001, 1002, 1009, 1012, 1013, 1017, 1018, 1021, 1036, 1037, 1040,
                                   1041, 1046, 1048, 1056, 1060, 1062, 1077, 1117, 1187, 1188, 1189,
                                   1190, 1203, 1209, 1213, 1274, 1275, 1290, 1205, 1157};

namespace {

const FsRwTimeout ARCHIVE_TIMEOUT{30000, 1000};
const FsRwTimeout REG_PARAM_TIMEOUT{60000, 1000};
const FsRwTimeout TLV_START_TIMEOUT{20000, 1000};
const FsRwTimeout TLV_BLOCK_TIMEOUT{10000, 1000};
// A find-by-number answer holds the type, the ticket flag and at least one byte of body.
const int MIN_DOCUMENT_SIZE = 3;
const int TICKET_DT_SIZE = 5;
const int TICKET_SIGN_SIZE = 18;
// The number follows the date and the sign: 5 + 18 = 23.
const int TICKET_NUMBER_OFFSET = 23;
const int WORD42_OFFSET = 23;
const int REGISTRATION_TYPE = 1;
const int REREGISTRATION_TYPE = 11;

// The number below which no document of a type can lie, for the types 2 to 41; the search
// for the latest document of a type stops there.
const qint8 DOCUMENT_BOUNDS[40] = {
    1, 2, 2, 2, 2, 0, 0, 0, 0, 1, // types 2 to 11
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, // types 12 to 21
    0, 0, 0, 0, 0, 0, 0, 0, 0, 2, // types 22 to 31
    0, 0, 0, 0, 0, 0, 0, 0, 0, 2 // types 32 to 41
};
const int FIRST_BOUNDED_TYPE = 2;

const QSet<int> &acceptedTypes()
{
    static const QSet<int> types{1, 11, 2, 21, 3, 31, 4, 41, 5, 6};
    return types;
}

int boundOf(int type)
{
    // Type 2 has index 0 and type 31 has index 29, which gives the bound 2. Type 1 falls below the
    // table and gets 0. sizeof equals the element count only because the elements are one byte
    // wide.
    const int index = type - FIRST_BOUNDED_TYPE;
    if (index < 0 || index >= int(sizeof(DOCUMENT_BOUNDS)))
        return 0;
    return DOCUMENT_BOUNDS[index];
}

QByteArray printFlag(bool print)
{
    return QByteArray(1, print ? char(1) : char(0));
}

QByteArray regNumberByte(quint8 regNumber)
{
    // Number 0 adds no byte at all, which makes the command data one byte shorter.
    return regNumber == 0 ? QByteArray() : QByteArray(1, char(regNumber));
}

// The whole records of a reply, the valid ones only.
void appendRecords(const QByteArray &data, Tlv::Stlv &tlvs)
{
    QDataStream stream(data);
    stream.setByteOrder(QDataStream::LittleEndian);
    // A record that puts the stream in an error state ends the loop and is not added, while those
    // before it stay. A record with tag 0 is passed over and reading goes on.
    while (!stream.atEnd() && stream.status() == QDataStream::Ok) {
        Tlv tlv;
        stream >> tlv;
        if (stream.status() == QDataStream::Ok && tlv.tag() != 0)
            tlvs.append(tlv);
    }
}

} // namespace

fs::RepCode FsWrapper::findDocument(qint32 number, PFsArchiveReportBase &doc,
                                    const QStringList &lines, bool print)
{
    doc.reset();
    FsRep rep;
    const fs::RepCode code =
        command(0x40, leBytes(number) + printFlag(print), rep, ARCHIVE_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    if (data.size() < MIN_DOCUMENT_SIZE)
        return fs::REP_BAD_DATA;
    // Byte 0 is the type and byte 1 the ticket flag; the whole payload, these two bytes included,
    // goes to the parser.
    doc = FsArchiveReportBase::create(quint8(data.at(0)), data.at(1) != 0, data, lines);
    if (!doc) {
        qCritical().noquote() << "Archive document" << number << "does not parse"
                              << logbinary(data);
        return fs::REP_BAD_REPLY;
    }
    return code;
}

fs::RepCode FsWrapper::findLastDocument(int type, int fromNumber, const FsFullStatus &status,
                                        PFsArchiveReportBase &doc)
{
    doc.reset();
    if (!status.isFiscalized() || !acceptedTypes().contains(type))
        return fs::REP_NO_DATA;
    qint64 current = fromNumber;
    const qint64 lastFd = status.status().lastFd();
    // The search starts at the lower of the number asked for and the last document in the storage.
    // With fromNumber 50, last document 12 and type 2 (bound 1), it tries 12 down to 2 and then
    // gives REP_NO_DATA.
    if (lastFd < current)
        current = lastFd;
    const int bound = boundOf(type);
    if (current <= bound)
        return fs::REP_NO_DATA;
    for (;;) {
        const fs::RepCode code = findDocument(qint32(current), doc, QStringList(), false);
        --current;
        // Any failure ends the search, even REP_NO_DATA for a single number; numbers below it are
        // not tried.
        if (code != fs::REP_OK)
            return code;
        if (doc && doc->type() == type)
            return code;
        if (current <= bound) {
            // The last document tried is of another type: it is not the answer.
            doc.reset();
            return fs::REP_NO_DATA;
        }
    }
}

fs::RepCode FsWrapper::getOfdTicket(qint32 number, QSharedPointer<OfdTicketInfo> &ticket,
                                    bool print)
{
    ticket.reset();
    FsRep rep;
    const fs::RepCode code =
        command(0x41, leBytes(number) + printFlag(print), rep, ARCHIVE_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    ticket.reset(new OfdTicketInfo());
    ticket->setDt(fs::fromFsDateTime(data.mid(0, TICKET_DT_SIZE)));
    ticket->setSign(data.mid(TICKET_DT_SIZE, TICKET_SIGN_SIZE));
    ticket->setDocNumber(lePartialField<qint32>(data, TICKET_NUMBER_OFFSET));
    return code;
}

fs::RepCode FsWrapper::readWord42(quint16 &value)
{
    value = 0;
    FsRep rep;
    const fs::RepCode code = command(0x42, QByteArray(), rep, ARCHIVE_TIMEOUT);
    if (code == fs::REP_OK)
        value = lePartialField<quint16>(rep.data(), WORD42_OFFSET);
    return code;
}

fs::RepCode FsWrapper::findRegDocument(quint8 regNumber, PFsArchiveReportBase &doc,
                                       const QStringList &lines, bool print)
{
    doc.reset();
    FsRep rep;
    // Here the print flag comes before the registration number, while 0x44 puts the number before
    // the tag.
    const fs::RepCode code =
        command(0x43, printFlag(print) + regNumberByte(regNumber), rep, ARCHIVE_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    // REP_OK speaks for the command only, so callers test doc for null as well, as readRegDoc
    // does.
    doc = FsArchiveReportBase::createRegDocument(rep.data(), lines);
    return code;
}

fs::RepCode FsWrapper::readRegParam(quint8 regNumber, quint16 tag, Tlv &tlv)
{
    tlv.clear();
    FsRep rep;
    // Registration 2 and tag 1001 (0x03E9) give the parameter bytes 02 E9 03; registration 0 gives
    // just E9 03.
    const fs::RepCode code =
        command(0x44, regNumberByte(regNumber) + leBytes(tag), rep, REG_PARAM_TIMEOUT);
    if (code == fs::REP_OK)
        tlv.setRawData(rep.data());
    return code;
}

fs::RepCode FsWrapper::readTlvDoc(quint32 number, quint16 &docType, Tlv::Stlv &tlvs)
{
    tlvs.clear();
    docType = 0;
    FsRep start;
    fs::RepCode code = command(0x45, leBytes(number), start, TLV_START_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    docType = lePartialField<quint16>(start.data(), 0);
    qWarning().noquote() << "TLV document" << number << "type" << docType << "length"
                         << lePartialField<quint16>(start.data(), 2);
    do {
        FsRep rep;
        code = command(0x46, QByteArray(), rep, TLV_BLOCK_TIMEOUT);
        const QByteArray data = rep.data();
        if (code == fs::REP_OK && data.isEmpty()) {
            // A storage that answers blocks without records would be asked forever.
            qWarning().noquote() << "TLV document" << number << "block without records";
            code = fs::REP_BAD_DATA;
            break;
        }
        // REP_NO_DATA is the normal end of the blocks, and that last reply may still carry records
        // when it is longer than 2 bytes.
        if (code == fs::REP_OK || (code == fs::REP_NO_DATA && data.size() > 2))
            appendRecords(data, tlvs);
    } while (code == fs::REP_OK);
    // Only an end by REP_NO_DATA makes the document complete. After any other code the records
    // read so far are dropped, so the caller gets no partial document.
    if (code != fs::REP_NO_DATA) {
        docType = 0;
        tlvs.clear();
        return code;
    }
    return fs::REP_OK;
}

fs::RepCode FsWrapper::printFsDocument(qint32 number)
{
    return command(0x105, leBytes(number), ARCHIVE_TIMEOUT);
}

fs::RepCode FsWrapper::printFsRegDocument(quint8 number)
{
    return command(0x106, number == 0 ? QByteArray() : QByteArray(1, char(number)),
                   ARCHIVE_TIMEOUT);
}

fs::RepCode FsWrapper::readRegParams(quint8 regNumber, Tlv::Stlv &tlvs, bool critical)
{
    tlvs.clear();
    for (const quint16 tag : FfdTagList) {
        Tlv tlv;
        const fs::RepCode code = readRegParam(regNumber, tag, tlv);
        if (code == fs::REP_OK) {
            qWarning().noquote() << "Registration parameter" << tag << logbinary(tlv.value());
            tlvs.append(tlv);
            continue;
        }
        if (critical)
            qCritical().noquote() << "Registration parameter" << tag
                                  << CoreApiResult::errorText(code);
        // A tag the registration lacks is no error, though critical logs it too. Any other code
        // stops the read and leaves the records gathered so far in tlvs, so the list counts only
        // with REP_OK.
        if (code != fs::REP_NO_DATA)
            return code;
    }
    return fs::REP_OK;
}

fs::RepCode FsWrapper::readRegDoc(quint8 regNumber, BaseRegDoc *doc)
{
    if (!doc)
        return fs::REP_BAD_DATA;
    PFsArchiveReportBase report;
    // The report serves only to learn the type; the contents come from the parameter reads below,
    // made with the same registration number.
    fs::RepCode code = findRegDocument(regNumber, report, QStringList(), false);
    if (code != fs::REP_OK)
        return code;
    if (!report)
        return fs::REP_BAD_DATA;
    // The document must be of the kind the storage holds: a registration or a re-registration.
    const bool matches =
        report->type() == REGISTRATION_TYPE
            ? qobject_cast<RegDoc *>(doc) != nullptr
            : report->type() == REREGISTRATION_TYPE && qobject_cast<ReRegDoc *>(doc) != nullptr;
    if (!matches) {
        qWarning().noquote() << "Registration document of type" << report->type()
                             << "does not fit the document given";
        return fs::REP_BAD_DATA;
    }
    Tlv::Stlv tlvs;
    code = readRegParams(regNumber, tlvs, true);
    if (code != fs::REP_OK)
        return code;
    // Reached only when every check and read succeeded, so a failure leaves the caller's document
    // untouched.
    doc->parseTlvList(tlvs, false);
    qWarning().noquote() << "Registration document of" << tlvs.size() << "records"
                         << logvariant(doc->toMap());
    return code;
}
