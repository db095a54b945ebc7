// Marking codes: the storage's own check, the online check's request and answer, keeping or
// dropping the checked code, the marked items of a receipt, and the label-check and
// notification states.
#include "fr/frwrapper.h"
#include "fs/fslabelscheckstate.h"
#include "fs/fsnotificationsstate.h"
#include "utils/formatutils.h"
#include "utils/labelcode.h"
#include "utils/loghelpers.h"

#include <QDebug>
#include <QStringList>

namespace {

// Turns marking-code operations into storage commands and their payloads back into typed results.
// A method packs its parameters, runs one command through command(), passes a failure code
// straight back and then checks the payload size before reading fixed positions. The b1 overload
// for a LabelCode works out the group positions and leaves the sending to the raw one. The b7
// variants differ only in the bytes they build: all of them end in handOverMarked, which sends,
// logs and picks out the rejected tag. Nothing is kept between calls here, so results travel only
// through the reference arguments.
const FsRwTimeout STATE_TIMEOUT{5000, 1000};
const FsRwTimeout CHECK_TIMEOUT{10000, 2000};
const FsRwTimeout CANCEL_TIMEOUT{2000, 1000};
const int MAX_CODE_SIZE = 255;
const int LABELS_STATE_SIZE = 8;
const int NOTIFICATIONS_STATE_SIZE = 13;
const fs::RepCode REP_CODE_TOO_LONG = 0x33;
const fs::RepCode REP_UNKNOWN = 0x501;
const fs::RepCode REP_BAD_RECORD = 0x50B;
const quint16 TAG_ITEM = 1059;
const quint16 TAG_ITEM_DATA = 2007;
const quint8 MODE_RECEIPT = 3;

// The records of raw bytes laid back to back; a broken tail is left out.
Tlv::Stlv recordsOf(const QByteArray &raw)
{
    // Empty input is answered here, so the wrapping below gets at least one byte. The wrapper
    // record exists only to let toStlv() split the bytes the way it splits an item's nested
    // records.
    if (raw.isEmpty())
        return Tlv::Stlv();
    return Tlv::fromBytes(1, raw).toStlv();
}

QByteArray rawOf(const Tlv::Stlv &records)
{
    QByteArray out;
    for (const Tlv &tlv : records)
        out.append(tlv.toRawData());
    return out;
}

// Tag in decimal and value in hex as entries of their own; the nested records of an item
// follow, each after an entry of four blanks.
void appendRecordLines(const Tlv::Stlv &records, QStringList &lines)
{
    for (const Tlv &tlv : records) {
        lines << QString::number(tlv.tag()) << QString::fromLatin1(tlv.value().toHex());
        // Only these two tags are opened one level down; other records stay as plain hex. A 2007
        // record with one nested record therefore adds 2 + 3 = 5 entries.
        if (tlv.tag() != TAG_ITEM && tlv.tag() != TAG_ITEM_DATA)
            continue;
        for (const Tlv &nested : tlv.toStlv()) {
            lines << QStringLiteral("    ") << QString::number(nested.tag())
                  << QString::fromLatin1(nested.value().toHex());
        }
    }
}

// Index of "91" or "92" followed by the group's value in the code bytes; 0 without one.
quint8 groupPosition(const QByteArray &code, const char *identifier, const QString &value)
{
    // With an empty value the search below would match any bare "91" or "92" inside the code, so a
    // missing group ends here.
    if (code.isEmpty() || value.isEmpty())
        return 0;
    // The identifier is searched together with its value, because the two digits alone may also
    // occur in a serial number. In "ABCDE91XY" with the value "XY" the result is 5, the index of
    // the "9".
    const int index = int(code.indexOf(QByteArray(identifier) + value.toLatin1()));
    return index < 0 ? 0 : quint8(index & 0xFF);
}

} // namespace

fs::RepCode FsWrapper::getLabelsCheckState(FsLabelsCheckState &state)
{
    state = FsLabelsCheckState();
    FsRep rep;
    const fs::RepCode code = command(0xB0, QByteArray(), rep, STATE_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    // The fixed indexes below rely on this exact size: six single bytes and one 2-byte number make
    // 8.
    if (data.size() != LABELS_STATE_SIZE)
        return fs::REP_BAD_DATA;
    state.setCheckState(quint8(data.at(0)));
    state.setNotificationState(quint8(data.at(1)));
    state.setFlags(quint8(data.at(2)));
    state.setResultsCount(quint8(data.at(3)));
    state.setNotificatedCount(quint8(data.at(4)));
    state.setWarning(quint8(data.at(5)));
    state.setNotications(FormatUtils::bytesToUInt16(data.mid(6, 2)));
    return code;
}

// Shares command 0xB0 with getLabelsCheckState: the single zero byte as parameter selects this
// question, whose reply is one byte instead of eight.
fs::RepCode FsWrapper::b0(bool &flag)
{
    flag = false;
    FsRep rep;
    const fs::RepCode code = command(0xB0, QByteArray(1, '\0'), rep, STATE_TIMEOUT);
    // A storage without the question has nothing pending.
    if (code == REP_UNKNOWN)
        return fs::REP_OK;
    if (code != fs::REP_OK)
        return code;
    if (rep.data().size() != 1)
        return fs::REP_BAD_DATA;
    // Only the value 1 raises the flag; another value counts as false and not as an error.
    flag = rep.data().at(0) == 1;
    return code;
}

fs::RepCode FsWrapper::b1(fdf::LabelCodeType type, const QByteArray &code, quint8 pos91,
                          quint8 pos92, fdf::LabelCodeCheckFsResult &result,
                          fdf::LabelCodeCheckFsStatus &status)
{
    qWarning().noquote() << "Label check positions" << pos91 << pos92;
    // Both outputs are zeroed ahead of the size check, so a code that is too long leaves no result
    // of an earlier check behind.
    result = fdf::LabelCodeCheckFsResult(0);
    status = fdf::LabelCodeCheckFsStatus(0);
    // The length travels in one byte, so 255 is the largest that fits; 256 would go out as 0. The
    // refusal is made here without asking the storage.
    if (code.size() > MAX_CODE_SIZE)
        return REP_CODE_TOO_LONG;
    QByteArray params;
    // Layout: type, length, code bytes. A 30-byte code gives 32 bytes, or 34 when the two
    // positions follow.
    params.append(char(type)).append(char(code.size())).append(code);
    // Only these two check types carry the positions; for the others pos91 and pos92 reach the log
    // and nothing else.
    if (type == fdf::LctCheck88 || type == fdf::LctCheck44Invalid)
        params.append(char(pos91)).append(char(pos92));
    FsRep rep;
    const fs::RepCode res = command(0xB1, params, rep, CHECK_TIMEOUT);
    if (res != fs::REP_OK)
        return res;
    if (rep.data().size() != 2)
        return fs::REP_BAD_DATA;
    result = fdf::LabelCodeCheckFsResult(quint8(rep.data().at(0)));
    status = fdf::LabelCodeCheckFsStatus(quint8(rep.data().at(1)));
    return res;
}

fs::RepCode FsWrapper::b1(const LabelCode &code, fdf::LabelCodeCheckFsResult &result,
                          fdf::LabelCodeCheckFsStatus &status)
{
    // The positions are computed on the same bytes that are sent, so they index the code exactly
    // as the storage receives it.
    const QByteArray raw = code.rawBytes();
    return b1(code.lct2100(), raw, groupPosition(raw, "91", code.t91()),
              groupPosition(raw, "92", code.t92()), result, status);
}

fs::RepCode FsWrapper::b2(quint8 mode, quint32 &value)
{
    FsRep rep;
    const fs::RepCode code = command(0xB2, QByteArray(1, char(mode)), rep, CHECK_TIMEOUT);
    // The value is written only for a non-zero mode with a non-empty reply. Otherwise it keeps
    // what the caller put there, even on success, so callers must initialise it.
    if (code == fs::REP_OK && mode != 0 && !rep.data().isEmpty())
        value = quint8(rep.data().at(0));
    return code;
}

fs::RepCode FsWrapper::b2()
{
    quint32 ignored = 0;
    return b2(0, ignored);
}

fs::RepCode FsWrapper::b3()
{
    return command(0xB3, QByteArray(), CHECK_TIMEOUT);
}

fs::RepCode FsWrapper::b5(const QDateTime &moment, const Tlv::Stlv &records, QByteArray &request)
{
    request.clear();
    // An invalid moment has no date form: only the records go.
    FsRep rep;
    const fs::RepCode code =
        command(0xB5, fs::toFsDateTime(moment) + rawOf(records), rep, CHECK_TIMEOUT);
    if (code == fs::REP_OK)
        request = rep.data();
    return code;
}

fs::RepCode FsWrapper::b6(const QByteArray &answer, int &status, Tlv::Stlv &records)
{
    status = 0;
    records.clear();
    FsRep rep;
    const fs::RepCode code = command(0xB6, answer, rep, CHECK_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    if (data.isEmpty())
        return fs::REP_BAD_DATA;
    // The byte is read as signed: 0xFF becomes -1, not 255.
    status = qint8(data.at(0));
    // A reply of one byte leaves nothing after the status and gives an empty list.
    records = recordsOf(data.mid(1));
    return code;
}

// Here data is what goes out, while sent is the same content as records and serves only the log of
// a failure.
fs::RepCode FsWrapper::handOverMarked(quint16 code, const QByteArray &data, int mode,
                                      const Tlv::Stlv &sent, quint16 &rejectedTag)
{
    rejectedTag = 0;
    FsRep rep;
    const fs::RepCode result = command(code, data, rep, CHECK_TIMEOUT);
    // QDebug writes its text when the object is destroyed, here at the return. On a failure the
    // reply line therefore appears after the "Marked items sent" line.
    QDebug line = qWarning().noquote();
    // A negative mode stands for the command that has no mode byte.
    if (mode >= 0)
        line << "Marked items mode" << mode;
    line << "reply" << QString::number(rep.repCode(), 16) << "command"
         << QString::number(rep.code(), 16) << logbinary(rep.toRawData(), "UTF-8");
    if (result == fs::REP_OK)
        return result;
    // Only this code is read as naming a tag; with fewer than 2 bytes of payload rejectedTag stays
    // 0.
    if (result == REP_BAD_RECORD && rep.data().size() >= 2)
        rejectedTag = FormatUtils::bytesToUInt16(rep.data().left(2));
    QStringList lines;
    appendRecordLines(sent, lines);
    qWarning().noquote() << "Marked items sent" << loglist(lines);
    return result;
}

fs::RepCode FsWrapper::b7(quint8 mode, QByteArray records, quint16 &rejectedTag)
{
    // Must come before prepend(), which changes the array in place: the mode byte would otherwise
    // be parsed as the start of the first record.
    const Tlv::Stlv sent = recordsOf(records);
    return handOverMarked(0xB7, records.prepend(char(mode)), mode, sent, rejectedTag);
}

fs::RepCode FsWrapper::b7Mode1(const Tlv &record, quint16 &rejectedTag)
{
    return b7(1, record.toRawData(), rejectedTag);
}

fs::RepCode FsWrapper::b7Mode2(const Tlv &record, quint16 &rejectedTag)
{
    return b7(2, record.toRawData(), rejectedTag);
}

fs::RepCode FsWrapper::b7Mode3(const Tlv::Stlv &records, quint16 &rejectedTag)
{
    return b7(MODE_RECEIPT, rawOf(records), rejectedTag);
}

fs::RepCode FsWrapper::b7ForOperation(const Tlv &codeRecord, const Tlv &itemRecord,
                                      const Tlv::Stlv &checkRecords, quint16 &rejectedTag)
{
    Tlv::Stlv sent;
    sent << codeRecord << itemRecord << checkRecords;
    return handOverMarked(0x1B7, rawOf(sent), -1, sent, rejectedTag);
}

fs::RepCode FsWrapper::getNotificationsState(std::optional<FsNotificationsState> &state)
{
    state.reset();
    FsRep rep;
    const fs::RepCode code = command(0xBA, QByteArray(), rep, STATE_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    // The fields below fill the payload completely: 1 + 2 + 4 + 5 + 1 = 13 bytes.
    if (data.size() != NOTIFICATIONS_STATE_SIZE)
        return fs::REP_BAD_DATA;
    // Filled as a local and assigned at the end, so the caller sees either an empty optional or a
    // complete state.
    FsNotificationsState parsed;
    parsed.setStatus(quint8(data.at(0)));
    parsed.setNotSendedCount(FormatUtils::bytesToUInt16(data.mid(1, 2)));
    parsed.setFirstNotification(FormatUtils::bytesToUInt32(data.mid(3, 4)));
    parsed.setFirstNotificationDt(fs::fromFsDateTime(data.mid(7, 5)));
    parsed.setMemFullPercent(quint8(data.at(12)));
    state = parsed;
    return code;
}

fs::RepCode FsWrapper::cancelNotification()
{
    return command(0xBD, QByteArray(), CANCEL_TIMEOUT);
}
