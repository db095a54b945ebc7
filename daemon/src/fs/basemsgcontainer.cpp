/*
 * Writes and reads the session container around a message body. serialize builds the header field
 * by field and computes the CRC from what it has written so far; parse splits received bytes into
 * the members and checks kind and CRC; take runs parse and adds the length and storage number
 * checks. A subclass supplies isOwnHeader, which judges the stored signature and S-version, so
 * parse has to fill those before asking. Each refusal leaves its reason in refusal_, where a later
 * check in take may replace an earlier one.
 */
#include "fs/basemsgcontainer.h"

#include "fs/msgcontainerconst.h"
#include "utils/crc.h"

#include <QDebug>
#include <QtEndian>

using namespace msgcontainer;

namespace {

// The CRC covers the bytes before its own field, so the field's value never enters the
// calculation.
constexpr int CRC_SPAN = CRC_OFFSET;
constexpr quint16 CRC_MODE_MASK = 0x0003;
constexpr quint16 CRC_NONE = 0;
constexpr quint16 CRC_HEADER = 1;
constexpr quint16 CRC_HEADER_BODY = 2;
constexpr int MAX_BODY_SIZE = 0xFFFF;

quint16 crc16(const QByteArray &data)
{
    // Built at the first call and shared by the later ones.
    static const Crc<quint16> crc;
    return crc.calc(reinterpret_cast<const uchar *>(data.constData()), int(data.size()));
}

void appendU16(QByteArray &out, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    out.append(raw, 2);
}

// Does not check the range: callers first make sure that the data holds a whole header.
quint16 readU16(const QByteArray &data, int offset)
{
    return qFromLittleEndian<quint16>(data.constData() + offset);
}

// The first size bytes of a field, zero-padded when it is shorter, so that the header keeps its
// layout.
QByteArray fixedField(const QByteArray &field, int size)
{
    return field.leftJustified(size, '\0', true);
}

// Header bytes 8-23 as Latin-1 text, up to the first zero byte.
QString headerNumber(const QByteArray &data)
{
    // The field has no terminator when all its 16 bytes are used, so the length search is bounded
    // by the field size.
    const char *numberStart = data.constData() + SIGNATURE_SIZE + 2 * VERSION_SIZE;
    return QString::fromLatin1(numberStart, int(qstrnlen(numberStart, FS_NUMBER_SIZE)));
}

} // namespace

BaseMsgContainer::BaseMsgContainer() = default;

BaseMsgContainer::BaseMsgContainer(const QString &fsNumber)
    : fsNumber_(fsNumber)
{}

// bodyLength_ only serves the getter here; serialize writes the length from body_ itself.
BaseMsgContainer::BaseMsgContainer(const QByteArray &signature, const QByteArray &sVersion,
                                   const QByteArray &pVersion, quint16 flags,
                                   const QString &fsNumber, const QByteArray &body)
    : signature_(signature),
      sVersion_(sVersion),
      pVersion_(pVersion),
      fsNumber_(fsNumber),
      bodyLength_(quint16(body.size())),
      flags_(flags),
      body_(body)
{}

BaseMsgContainer::~BaseMsgContainer() = default;

QByteArray BaseMsgContainer::serialize() const
{
    if (fsNumber_.size() != FS_NUMBER_SIZE) {
        qWarning().noquote() << "container: wrong fiscal storage number" << fsNumber_;
        return QByteArray();
    }
    // The length field is 16 bits wide: a longer body would go out with a wrapped length.
    if (body_.size() > MAX_BODY_SIZE) {
        qWarning().noquote() << "container: body too long" << body_.size();
        return QByteArray();
    }
    QByteArray out;
    out.reserve(HEADER_SIZE + int(body_.size()));
    out.append(fixedField(signature_, SIGNATURE_SIZE));
    out.append(fixedField(sVersion_, VERSION_SIZE));
    out.append(fixedField(pVersion_, VERSION_SIZE));
    // One byte a character, so the 16 characters checked above fill the field exactly and the
    // later offsets hold.
    out.append(fsNumber_.toLatin1());
    appendU16(out, quint16(body_.size()));
    appendU16(out, flags_);
    quint16 crc = 0;
    // At this point out holds exactly the 28 bytes before the CRC field, the same span that parse
    // checks. Only the two low bits choose: flags 0x0006 give 2, header and body. The flags
    // themselves are sent unchanged.
    switch (flags_ & CRC_MODE_MASK) {
    case CRC_NONE:
        break;
    case CRC_HEADER:
        crc = crc16(out);
        break;
    default:
        crc = crc16(out + body_);
        break;
    }
    appendU16(out, crc);
    out.append(body_);
    return out;
}

bool BaseMsgContainer::parse(const QByteArray &data)
{
    if (data.size() < HEADER_SIZE) {
        refusal_ = QStringLiteral("fewer than %1 bytes: %2").arg(HEADER_SIZE).arg(data.size());
        return false;
    }
    refusal_.clear();
    body_ = data.mid(HEADER_SIZE);
    signature_ = data.mid(0, SIGNATURE_SIZE);
    sVersion_ = data.mid(SIGNATURE_SIZE, VERSION_SIZE);
    pVersion_ = data.mid(SIGNATURE_SIZE + VERSION_SIZE, VERSION_SIZE);
    qWarning().noquote() << "container: fiscal storage number" << headerNumber(data) << "own"
                         << fsNumber_;
    if (!isOwnHeader()) {
        refusal_ = QStringLiteral("another signature or S-version: %1 %2")
                       .arg(QString::fromLatin1(signature_.toHex(' ')),
                            QString::fromLatin1(sVersion_.toHex(' ')));
        return false;
    }
    // Read only for a header of this kind; after a refusal above, these three members keep their
    // earlier values.
    bodyLength_ = readU16(data, BODY_LENGTH_OFFSET);
    flags_ = readU16(data, FLAGS_OFFSET);
    crc_ = readU16(data, CRC_OFFSET);
    const QByteArray header = data.left(CRC_SPAN);
    quint16 computed = 0;
    switch (flags_ & CRC_MODE_MASK) {
    case CRC_NONE:
        // Without a CRC mode the received field is stored but not compared.
        return true;
    case CRC_HEADER:
        computed = crc16(header);
        break;
    case CRC_HEADER_BODY:
        computed = crc16(header + body_);
        qWarning().noquote() << "container: crc computed" << computed << "received" << crc_;
        break;
    default:
        refusal_ = QStringLiteral("flags %1 ask for no known crc").arg(flags_, 4, 16, QChar('0'));
        return false;
    }
    if (computed == crc_)
        return true;
    refusal_ = QStringLiteral("crc computed %1 received %2").arg(computed).arg(crc_);
    return false;
}

bool BaseMsgContainer::take(const QByteArray &data)
{
    bool whole = parse(data);
    // Only a header of this kind has its length read; a message that stopped arriving before
    // its end is told by it first, whatever its CRC says.
    if (data.size() >= HEADER_SIZE && isOwnHeader()) {
        const int announced = readU16(data, BODY_LENGTH_OFFSET);
        // With 40 bytes received, 10 follow the header; an announced length of 20 or of 5 is
        // refused alike.
        if (announced != data.size() - HEADER_SIZE) {
            refusal_ = QStringLiteral("body length %1 announced, %2 received")
                           .arg(announced)
                           .arg(data.size() - HEADER_SIZE);
            whole = false;
        }
    }
    if (whole) {
        // An answer is for the storage whose message it answers, and names it.
        const QString number = headerNumber(data).trimmed();
        // Padding spaces do not count on either side. A container without a number of its own
        // accepts no message, even one whose number field is empty.
        if (fsNumber_.trimmed().isEmpty() || number != fsNumber_.trimmed()) {
            refusal_ = QStringLiteral("fiscal storage number %1, own %2").arg(number, fsNumber_);
            whole = false;
        }
    }
    accepted_ = whole;
    // parse has already stored the body by the time a check fails, so it is dropped here; the
    // header members stay readable.
    if (!whole)
        body_.clear();
    return whole;
}

bool BaseMsgContainer::hasHeader(const QByteArray &signature, const QByteArray &sVersion) const
{
    return signature_ == signature && sVersion_ == sVersion;
}
