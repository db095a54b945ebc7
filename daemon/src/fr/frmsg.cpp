/*
 * Builds request frames and takes reply frames apart: start byte, 16-bit length, 16-bit code,
 * 32-bit id, data and CRC, with numbers in little-endian order. FsMsg does the framing; FsReq adds
 * an expected length looked up by code, and FsRep adds the parse result. A reply goes through
 * setRawData() first, since the getters start from the stored parse result and check the payload
 * size before they read at fixed offsets. They reset their outputs before that check, so a failed
 * one leaves no old values behind. The last id given is shared by all messages of the process.
 */
#include "fr/frmsg.h"

#include "utils/cp866.h"
#include "utils/crc.h"
#include "utils/loghelpers.h"

#include <QDebug>
#include <QObject>
#include <QtEndian>

#include <atomic>

namespace {

// One calculator for the process, built at the first call; the language makes that initialisation
// safe between threads.
const Crc<quint16> &crc16()
{
    static const Crc<quint16> crc;
    return crc;
}

// Does not check bounds: the caller must have made sure that offset + 2 bytes are there. readU32()
// asks the same for 4 bytes.
quint16 readU16(const QByteArray &raw, int offset)
{
    return qFromLittleEndian<quint16>(raw.constData() + offset);
}

quint32 readU32(const QByteArray &raw, int offset)
{
    return qFromLittleEndian<quint32>(raw.constData() + offset);
}

// The low byte goes first: 0x1234 is appended as 34 12.
void appendU16(QByteArray &out, quint16 value)
{
    char buf[2];
    qToLittleEndian(value, buf);
    out.append(buf, 2);
}

void appendU32(QByteArray &out, quint32 value)
{
    char buf[4];
    qToLittleEndian(value, buf);
    out.append(buf, 4);
}

// A CP866 text field of a reply with its NUL bytes blanked, trimmed.
QString textField(QByteArray bytes)
{
    // trimmed() strips white space but not NUL, so padding has to become spaces first: "AB"
    // followed by two NULs gives "AB".
    bytes.replace('\0', ' ');
    return cp866::decode(bytes).trimmed();
}

} // namespace

namespace fs {

// Five bytes, one per field and without seconds: 2024-03-05 14:07 becomes 24, 3, 5, 14, 7. The
// year counts from 2000, and 2000 itself is refused, as is an invalid date; both give an empty
// array.
QByteArray toFsDateTime(const QDateTime &dt)
{
    if (!dt.isValid() || dt.date().year() <= 2000)
        return QByteArray();
    QByteArray out;
    out.append(char(dt.date().year() - 2000));
    out.append(char(dt.date().month()));
    out.append(char(dt.date().day()));
    out.append(char(dt.time().hour()));
    out.append(char(dt.time().minute()));
    return out;
}

// Five zero bytes name month 0 and day 0 and so give an invalid QDateTime; getFsStatus() relies on
// this to see that there is no date.
QDateTime fromFsDateTime(const QByteArray &data)
{
    if (data.size() != 5)
        return QDateTime();
    const auto at = [&data](int i) { return int(qint8(data.at(i))); };
    return QDateTime(QDate(2000 + at(0), at(1), at(2)), QTime(at(3), at(4), 0, 0));
}

QByteArray toFsDate(const QDate &date, bool asDateTime)
{
    // The long form is the date at midnight, five bytes in place of three.
    if (asDateTime)
        return toFsDateTime(QDateTime(date, QTime(0, 0)));
    if (!date.isValid() || date.year() <= 2000)
        return QByteArray();
    QByteArray out;
    out.append(char(date.year() - 2000));
    out.append(char(date.month()));
    out.append(char(date.day()));
    return out;
}

// Bytes 24, 3, 5 give 2024-03-05. A size other than 3, or a month or day out of range, gives an
// invalid date.
QDate fromFsDate(const QByteArray &data)
{
    if (data.size() != 3)
        return QDate();
    return QDate(2000 + qint8(data.at(0)), qint8(data.at(1)), qint8(data.at(2)));
}

} // namespace fs

// ---- FsMsg -------------------------------------------------------------------------------

FsMsg::FsMsg(quint16 code, const QByteArray &data)
    : code_(code),
      id_(0),
      data_(data)
{}

// A copy starts with id 0, not the id of its source, so a request passed by value needs
// generateId() before it is sent. Use assignment where the id must survive.
FsMsg::FsMsg(const FsMsg &other)
    : code_(other.code_),
      id_(0),
      data_(other.data_)
{}

FsMsg::FsMsg(FsMsg &&other) noexcept
    : code_(other.code_),
      id_(0),
      data_(std::move(other.data_))
{}

// Keeps the id, unlike the constructors: FrApi assigns the running request and the accepted reply
// this way and still needs their ids.
FsMsg &FsMsg::operator=(const FsMsg &other)
{
    code_ = other.code_;
    id_ = other.id_;
    data_ = other.data_;
    return *this;
}

FsMsg &FsMsg::operator=(FsMsg &&other) noexcept
{
    code_ = other.code_;
    id_ = other.id_;
    data_ = std::move(other.data_);
    return *this;
}

FsMsg::~FsMsg() = default;

bool FsMsg::hasData() const
{
    return !data_.isEmpty();
}

// An empty result means that the data exceed MAX_DATA_SIZE, so the caller must test for it before
// writing. With 2 data bytes the length field is 8 and the frame 13 bytes long.
QByteArray FsMsg::toRawData() const
{
    if (data_.size() > MAX_DATA_SIZE)
        return QByteArray();
    QByteArray raw;
    raw.reserve(data_.size() + FRAME_OVERHEAD);
    raw.append(START_BYTE);
    // The length counts the code (2 bytes), the id (4) and the data, but not the start byte,
    // itself or the CRC.
    appendU16(raw, quint16(data_.size() + 6));
    appendU16(raw, code_);
    appendU32(raw, id_);
    raw.append(data_);
    // Runs from the length field to the end of the data; the start byte is left out, and the CRC
    // is not yet in raw. setRawData() must cover the same span.
    const quint16 crc =
        crc16().calc(reinterpret_cast<const uchar *>(raw.constData()) + 1, int(raw.size() - 1));
    appendU16(raw, crc);
    return raw;
}

// A frame refused for its size, start byte or length leaves code_ and id_ as they were, which lets
// FrApi preset a code for that case. On a CRC mismatch code, id and data have already been taken
// from the frame, so the caller must look at the result before using them.
fs::RepParsingRes FsMsg::setRawData(const QByteArray &raw)
{
    data_.clear();
    const int size = int(raw.size());
    if (size < 6) {
        qWarning().noquote() << "Reply frame too short:" << size;
        return fs::RepParsingTooShort;
    }
    if (raw.at(0) != START_BYTE) {
        qWarning().noquote() << "Reply frame bad start byte:"
                             << QString::number(quint8(raw.at(0)), 16);
        return fs::RepParsingBadStart;
    }
    const int length = readU16(raw, 1);
    // An 11-byte frame must state length 6. Once this holds, the reads below, placed by length,
    // stay inside raw.
    if (length != size - 5) {
        qWarning().noquote() << "Reply frame length" << length << "raw size" << size
                             << "expected length" << size - 5;
        return fs::RepParsingBadLength;
    }
    // A length below 6 cannot hold code and id; the frame is refused before anything is read
    // past the received bytes.
    if (length < 6) {
        qWarning().noquote() << "Reply frame length" << length << "below the header size";
        return fs::RepParsingBadLength;
    }
    // The two extra bytes are the length field itself: for length 6 the sum covers 8 bytes,
    // offsets 1 to 8.
    const quint16 computed =
        crc16().calc(reinterpret_cast<const uchar *>(raw.constData()) + 1, length + 2);
    code_ = readU16(raw, 3);
    id_ = readU32(raw, 5);
    if (length > 6)
        data_ = raw.mid(HEADER_SIZE, length - 6);
    // The CRC follows the counted part: with length 6 it sits at offsets 9 and 10 of 11 bytes.
    const quint16 received = readU16(raw, length + 3);
    if (received != computed) {
        qWarning().noquote() << "Reply frame CRC" << QString::number(received, 16) << "computed"
                             << QString::number(computed, 16);
        return fs::RepParsingBadCrc;
    }
    return fs::RepParsingOk;
}

quint32 FsMsg::generateId()
{
    return generateId(QDateTime::currentMSecsSinceEpoch());
}

// If the last id is 1000 and the clock gives 1000, ahead is 0 and the id becomes 1001; a third
// call in that millisecond sees ahead 1 and gives 1002. At clock 1005 the subtraction wraps to a
// huge value, so the clock is taken again.
quint32 FsMsg::generateId(qint64 msecsSinceEpoch)
{
    // The register takes a frame with the id of the one before as its resend and answers it
    // from its cache without running it: two requests in the same millisecond (two cuts, two
    // status reads) would run once. So an id never repeats the last one given: within a
    // burst of requests in one millisecond it is the last one plus 1, ahead of the clock for
    // as many milliseconds as the burst had requests. Otherwise it is the clock, whatever its
    // value: a daemon started anew never sends the ids of its predecessor again, so a stale
    // reply of the predecessor cannot pass for the reply of a new request.
    // The state: the last id given in the low 32 bits, bit 32 set once an id was given.
    static std::atomic<quint64> last{0};
    const quint32 now = quint32(quint64(msecsSinceEpoch) & 0xFFFFFFFFu);
    quint64 previous = last.load();
    quint64 next = 0;
    do {
        // The flag lies outside the 32 id bits, so a last id of 0 is still told from no id given
        // yet.
        const bool given = (previous & ID_GIVEN) != 0;
        const quint32 lastId = quint32(previous & 0xFFFFFFFFu);
        // How far the last id runs ahead of the clock, modulo 2^32: 0 for the same
        // millisecond, a little for a burst; a clock set back further is followed.
        const quint32 ahead = lastId - now;
        const quint32 id = given && ahead < MAX_ID_LEAD_MS ? lastId + 1 : now;
        // If another thread gave an id meanwhile, the exchange fails and loads the new state into
        // previous, and the id is worked out again from it. Two threads thus cannot take the same
        // step.
        next = ID_GIVEN | id;
    } while (!last.compare_exchange_weak(previous, next));
    id_ = quint32(next & 0xFFFFFFFFu);
    return id_;
}

// The id is left out, so two requests with the same code and data are equal even when sent as
// separate exchanges.
bool FsMsg::operator==(const FsMsg &other) const
{
    return code_ == other.code_ && data_ == other.data_;
}

// ---- FsReq -------------------------------------------------------------------------------

FsReq::FsReq()
    : FsMsg(0x7F),
      expectedLen_(0)
{}

FsReq::FsReq(quint16 code)
    : FsMsg(code),
      expectedLen_(expectedLenFor(code))
{}

FsReq::FsReq(quint16 code, const QByteArray &data)
    : FsMsg(code, data),
      expectedLen_(expectedLenFor(code))
{}

// The payload order differs from the argument order: cashier, password in four bytes, report kind,
// version, print, 8 bytes in all. A password of 30 goes out as 1E 00 00 00.
FsReq::FsReq(quint8 reportKind, quint8 version, quint8 print, quint8 cashier, quint32 password)
    : FsMsg(0xA2),
      expectedLen_(0)
{
    data_.append(char(cashier));
    appendU32(data_, password);
    data_.append(char(reportKind));
    data_.append(char(version));
    data_.append(char(print));
}

FsReq::FsReq(const FsReq &other)
    : FsMsg(other),
      expectedLen_(other.expectedLen_)
{}

FsReq &FsReq::operator=(const FsReq &other)
{
    FsMsg::operator=(other);
    expectedLen_ = other.expectedLen_;
    return *this;
}

FsReq &FsReq::operator=(FsReq &&other) noexcept
{
    // The cast picks the copying overload; without it the call would not be sure to leave this
    // one. The source therefore keeps its data.
    return operator=(static_cast<const FsReq &>(other));
}

FsReq::~FsReq() = default;

bool FsReq::isValid() const
{
    return true;
}

// Gives 0 for a code that is not listed, so 0 must be read as no known length and not as an empty
// payload.
quint16 FsReq::expectedLenFor(quint16 code)
{
    switch (code) {
    case 0x10:
        return 5;
    case 0x19:
        return 15;
    case 0x20:
        return 13;
    case 0x30:
        return 30;
    case 0x31:
        return 16;
    case 0x32:
        return 5;
    case 0x33:
        return 17;
    case 0x3A:
    case 0x3B:
        return 2;
    case 0x3F:
        return 48;
    case 0xA3:
        return 8;
    default:
        return 0;
    }
}

bool FsReq::operator==(const FsReq &other) const
{
    return FsMsg::operator==(other) && expectedLen_ == other.expectedLen_;
}

// ---- FsRep -------------------------------------------------------------------------------

FsRep::FsRep()
    : FsMsg(0x7F),
      parsingRes_(fs::RepParsingNone)
{}

// The default state is set first, so a frame refused before its code is read leaves code 0x7F and
// id 0.
FsRep::FsRep(const QByteArray &raw)
    : FsRep()
{
    setRawData(raw);
}

// Keeps the parse result while the base drops the id, so a copied reply can be decoded but no
// longer matched to its request.
FsRep::FsRep(const FsRep &other)
    : FsMsg(other),
      parsingRes_(other.parsingRes_)
{}

FsRep &FsRep::operator=(const FsRep &other)
{
    FsMsg::operator=(other);
    parsingRes_ = other.parsingRes_;
    return *this;
}

FsRep &FsRep::operator=(FsRep &&other) noexcept
{
    return operator=(static_cast<const FsRep &>(other));
}

FsRep::~FsRep() = default;

// Tells only that the frame parsed and its code is not 0xFFFF; a reply that carries an error code
// is valid too.
bool FsRep::isValid() const
{
    return parsingRes_ == fs::RepParsingOk && code_ != 0xFFFF;
}

fs::RepParsingRes FsRep::setRawData(const QByteArray &raw)
{
    parsingRes_ = FsMsg::setRawData(raw);
    return parsingRes_;
}

QString FsRep::errorText() const
{
    // The code is padded to four hex digits: 0x12 is shown as 0012.
    return QObject::tr("Ошибка %1").arg(code_, 4, 16, QLatin1Char('0'));
}

bool FsRep::operator==(const FsRep &other) const
{
    return FsMsg::operator==(other) && parsingRes_ == other.parsingRes_;
}

// The common gate of the getters. A failed parse comes before any size check, and with exact false
// a longer payload passes: 9 bytes satisfy a minimum of 8 but not an exact 8. The reply's code is
// not looked at, so the caller has to judge it separately.
fs::RepParsingRes FsRep::precheck(int minSize, bool exact) const
{
    if (parsingRes_ != fs::RepParsingOk)
        return parsingRes_;
    const int size = int(data_.size());
    if (exact ? size != minSize : size < minSize)
        return fs::RepParsingBadLength;
    return fs::RepParsingOk;
}

fs::RepParsingRes FsRep::getFsNumber(QString &number) const
{
    number.clear();
    const fs::RepParsingRes res = precheck(16, true);
    if (res == fs::RepParsingOk)
        number = cp866::decode(data_.left(16)).trimmed();
    return res;
}

fs::RepParsingRes FsRep::getFsVersion(QString &version, bool &type) const
{
    version.clear();
    // On failure type stays true, so it means something only when the result is RepParsingOk.
    type = true;
    const fs::RepParsingRes res = precheck(17, true);
    if (res != fs::RepParsingOk)
        return res;
    version = textField(data_.left(16));
    type = data_.at(16) != 0;
    return res;
}

fs::RepParsingRes FsRep::getData(QByteArray &data) const
{
    data.clear();
    // A minimum of 0 accepts an empty payload: the result is then RepParsingOk with empty data.
    const fs::RepParsingRes res = precheck(0, false);
    if (res == fs::RepParsingOk)
        data = data_;
    return res;
}

fs::RepParsingRes FsRep::getFfdVersions(quint8 &first, quint8 &second) const
{
    first = 0;
    second = 0;
    const fs::RepParsingRes res = precheck(2, true);
    if (res != fs::RepParsingOk)
        return res;
    // Values other than 1, 3 and 4 become 0 without an error: bytes 4 and 2 give 4 and 0.
    const auto known = [](quint8 v) { return (v == 1 || v == 3 || v == 4) ? v : quint8(0); };
    first = known(quint8(data_.at(0)));
    second = known(quint8(data_.at(1)));
    return res;
}

fs::RepParsingRes FsRep::getUInt16(quint32 &value) const
{
    // A 16-bit field cannot reach this value, so it marks a failed read even when the result is
    // ignored.
    value = 0xFFFFFFFFu;
    const fs::RepParsingRes res = precheck(2, true);
    if (res == fs::RepParsingOk)
        value = readU16(data_, 0);
    return res;
}

fs::RepParsingRes FsRep::getDocResult(qint32 &docNumber, quint32 &fiscalCode) const
{
    docNumber = 0;
    fiscalCode = 0;
    // Bytes past the first 8 are allowed and left unread.
    const fs::RepParsingRes res = precheck(8, false);
    if (res != fs::RepParsingOk)
        return res;
    docNumber = qint32(readU32(data_, 0));
    fiscalCode = readU32(data_, 4);
    qWarning().noquote() << "Document number" << docNumber << "fiscal sign" << fiscalCode;
    return res;
}

fs::RepParsingRes FsRep::getFsRelease(QString &release) const
{
    release.clear();
    const fs::RepParsingRes res = precheck(48, true);
    if (res == fs::RepParsingOk) {
        release = textField(data_);
    } else if (res == fs::RepParsingBadLength) {
        qWarning().noquote() << "Storage release reply size" << data_.size() << "expected" << 48;
    } else {
        qWarning().noquote() << "Storage release reply parse result" << int(res);
    }
    return res;
}

// The 30 bytes are five single-byte fields, the date-time at 5, the 16-byte serial at 10 and the
// last document number at 26. status is set only after the content checks, so a value in it means
// that they passed.
fs::RepParsingRes FsRep::getFsStatus(std::optional<FsStatus> &status) const
{
    status.reset();
    if (parsingRes_ != fs::RepParsingOk) {
        qWarning().noquote() << "Storage status reply parse result" << int(parsingRes_);
        return parsingRes_;
    }
    if (data_.size() != 30) {
        qWarning().noquote() << "Storage status reply size" << data_.size() << "expected" << 30;
        return fs::RepParsingBadLength;
    }
    FsStatus s;
    s.setPhase(quint8(data_.at(0)));
    s.setCurrentDoc(quint8(data_.at(1)));
    // Only 1 counts as set here; another non-zero byte reads as false, unlike the flags in
    // getFsCycle() and getTransportState().
    s.setHasDocData(data_.at(2) == 1);
    s.setCycleIsOpen(data_.at(3) == 1);
    s.setWarnings(quint8(data_.at(4)));
    s.setLastDocDt(fs::fromFsDateTime(data_.mid(5, 5)));
    s.setSerial(cp866::decode(data_.mid(10, 16)));
    s.setLastFd(readU32(data_, 26));
    // A missing date is accepted only while the last document number is 0; a number without a date
    // makes the reply contradictory.
    if (!s.lastDocDt().isValid() && s.lastFd() != 0)
        return fs::RepParsingBadContent;
    if (!s.isComplete()) {
        qWarning().noquote() << "Storage status incomplete:" << s.isComplete() << s.isValid()
                             << int(s.phase()) << s.serial();
        return fs::RepParsingBadContent;
    }
    status = s;
    qWarning().noquote() << "Storage status" << logvariant(s.toMap());
    return fs::RepParsingOk;
}

fs::RepParsingRes FsRep::getFsLifeTime(std::optional<FsLifeTime> &lifeTime) const
{
    lifeTime.reset();
    const fs::RepParsingRes res = precheck(5, true);
    if (res != fs::RepParsingOk)
        return res;
    FsLifeTime l;
    // Three bytes of date, then two counters. A date that does not parse is stored as invalid and
    // does not fail the call.
    l.setExpiredDt(fs::fromFsDate(data_.left(3)));
    l.setAvailableRegs(quint8(data_.at(3)));
    l.setRegsCount(quint8(data_.at(4)));
    lifeTime = l;
    return res;
}

fs::RepParsingRes FsRep::getMemResource(std::optional<FsMemResourceInfo> &info) const
{
    info.reset();
    const fs::RepParsingRes res = precheck(8, false);
    if (res != fs::RepParsingOk)
        return res;
    FsMemResourceInfo m;
    m.setAvailableDocs(readU32(data_, 0));
    m.setFreeBufSize(readU32(data_, 4));
    // The ninth byte is taken only when the payload is exactly 9 bytes; with 8, or with 10 and
    // more, the field keeps its default.
    if (data_.size() == 9)
        m.setLabelBufFree(quint8(data_.at(8)));
    info = m;
    qWarning().noquote() << "Storage memory: documents" << readU32(data_, 0) << "buffer"
                         << readU32(data_, 4) << "set" << info.has_value();
    return res;
}

fs::RepParsingRes FsRep::getFsCycle(std::optional<CycleStatus> &cycle) const
{
    cycle.reset();
    const fs::RepParsingRes res = precheck(5, false);
    if (res != fs::RepParsingOk)
        return res;
    CycleStatus c;
    c.setOpened(data_.at(0) != 0);
    // Byte 0 is the open flag, so the two 16-bit numbers start at the odd offsets 1 and 3, which
    // is why they are read bytewise and not through a cast.
    c.setCycle(readU16(data_, 1));
    c.setReceipt(readU16(data_, 3));
    cycle = c;
    qWarning().noquote() << "Shift" << readU16(data_, 1) << "open" << (data_.at(0) != 0)
                         << "receipt" << readU16(data_, 3);
    return res;
}

fs::RepParsingRes FsRep::getTransportState(std::optional<FsTransportState> &state) const
{
    state.reset();
    const fs::RepParsingRes res = precheck(13, false);
    if (res != fs::RepParsingOk)
        return res;
    FsTransportState t;
    t.setStatus(quint8(data_.at(0)));
    t.setOfdMessageReading(data_.at(1) != 0);
    t.setMessagesCount(readU16(data_, 2));
    t.setFirstDocNumber(readU32(data_, 4));
    // The date-time is the rest of the payload; a longer payload gives none.
    t.setFirstDocDt(fs::fromFsDateTime(data_.mid(8)));
    state = t;
    return res;
}
