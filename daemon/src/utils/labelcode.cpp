/*
 * Keeps a scanned code together with what the recogniser found in it, and derives from both the
 * values that go to the fiscal storage. parseMap is the way in from a request: it cleans the text
 * and takes the product code and the 91, 92 and 93 values from ProductCodeCreator. Offsets,
 * readiness tests and the control code all work on the bytes rawBytes yields, so they agree on
 * positions. The kind of the product code decides which of the rules apply.
 */
#include "utils/labelcode.h"

#include "utils/crc.h"
#include "utils/fixedmath.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"
#include "utils/productcodecreator.h"

#include <QtEndian>

#include <cmath>

namespace {

const QString KEY_LABEL = QStringLiteral("label");
const QString KEY_RAW_LABEL = QStringLiteral("rawLabel");
const QString KEY_CODE = QStringLiteral("code");
const QString KEY_T91 = QStringLiteral("t91");
const QString KEY_T92 = QStringLiteral("t92");
const QString KEY_T93 = QStringLiteral("t93");

// Lengths of the check part (92) that the storage knows, and of the short check part (93).
constexpr int T92_LONG = 88;
constexpr int T92_SHORT = 44;
constexpr int T93_LENGTH = 4;
// The tail check covers the first 28 decoded bytes of a 44-character 92 value; the stored
// check follows them little-endian.
constexpr int TAIL_LENGTH = 28;

quint32 crc32(const QByteArray &bytes)
{
    // Built on the first call and shared by later ones, so the set-up of Crc is done once.
    static const Crc<quint32> crc;
    return crc.calc(reinterpret_cast<const uchar *>(bytes.constData()), int(bytes.size()));
}

// Digit values of the base-80 alphabet of short-code amounts; -1 outside it.
int base80Digit(char c)
{
    static const QByteArray alphabet =
        QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                          "!\"%&'*+-./_,:;=<>?");
    return int(alphabet.indexOf(c));
}

} // namespace

LabelCode::LabelCode() = default;

LabelCode::LabelCode(const QString &tradeMark, const ProductCode &productCode)
    : tradeMark_(tradeMark),
      productCode_(productCode)
{}

LabelCode::LabelCode(const QString &tradeMark, const int &type, const QString &data)
    : tradeMark_(tradeMark),
      productCode_(type, data)
{}

bool LabelCode::operator==(const LabelCode &other) const
{
    return productCode_ == other.productCode_;
}

bool LabelCode::operator!=(const LabelCode &other) const
{
    return !(*this == other);
}

void LabelCode::clean()
{
    tradeMark_.clear();
    productCode_.clean();
    t91_.clear();
    t92_.clear();
    t93_.clear();
}

QString LabelCode::typeName() const
{
    switch (type()) {
    case ProductCode::Ean8:
        return QStringLiteral("КТ EAN-8");
    case ProductCode::Ean13:
        return QStringLiteral("КТ EAN-13");
    case ProductCode::Itf14:
        return QStringLiteral("КТ ITF-14");
    case ProductCode::Gs10:
        return QStringLiteral("КТ GS1.0");
    case ProductCode::Gs1M:
        return QStringLiteral("КТ GS1.M");
    case ProductCode::ShortCode:
        return QStringLiteral("КТ КМК");
    case ProductCode::Fur:
        return QStringLiteral("КТ МИ");
    case ProductCode::Egais20:
        return QStringLiteral("КТ ЕГАИС-2.0");
    case ProductCode::Egais30:
        return QStringLiteral("КТ ЕГАИС-3.0");
    case ProductCode::F1:
    case ProductCode::F2:
    case ProductCode::F3:
    case ProductCode::F4:
    case ProductCode::F5:
    case ProductCode::F6:
        // The number comes from the distance to F1, so F1 to F6 must stay consecutive: F3 gives 2
        // + 1 = 3.
        return QStringLiteral("КТ Ф.%1").arg(type() - ProductCode::F1 + 1);
    default:
        return QStringLiteral("КТ Н");
    }
}

QByteArray LabelCode::rawBytes() const
{
    if (tradeMark_.isEmpty())
        return QByteArray();
    QByteArray bytes = tradeMark_.toLatin1();
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

int LabelCode::elementIndex(const char *identifier, const QString &value) const
{
    // An empty value must stop here: the search would otherwise match the bare identifier digits
    // anywhere in the code.
    if (tradeMark_.isEmpty() || value.isEmpty())
        return -1;
    return int(rawBytes().indexOf(QByteArray(identifier) + value.toLatin1()));
}

quint8 LabelCode::elementOffset(const char *identifier, const QString &value) const
{
    const int index = elementIndex(identifier, value);
    // Position 0 and "absent" share the result 0, and so does a position above 255, which one byte
    // cannot hold. Callers that must tell these apart use elementIndex.
    return index < 0 || index > 0xFF ? 0 : quint8(index);
}

quint8 LabelCode::t91Offset() const
{
    return elementOffset("91", t91_);
}

quint8 LabelCode::t92Offset() const
{
    return elementOffset("92", t92_);
}

bool LabelCode::isValid() const
{
    return !tradeMark_.isEmpty() && productCode_.isValid();
}

bool LabelCode::isComplete() const
{
    if (tradeMark_.isEmpty())
        return false;
    if (type() != ProductCode::Gs1M)
        return true;
    // This test goes by the one-byte offsets, so an element at the very start or past byte 255
    // does not count here, while isCheckReady accepts it at any position.
    if (t91Offset() != 0 && t92Offset() != 0)
        return true;
    return t93_.size() == T93_LENGTH;
}

bool LabelCode::isCheckReady() const
{
    if (tradeMark_.isEmpty())
        return false;
    if (type() != ProductCode::Gs1M)
        return true;
    if (elementIndex("91", t91_) >= 0 && elementIndex("92", t92_) >= 0)
        return true;
    return t93_.size() == T93_LENGTH;
}

bool LabelCode::isGs() const
{
    // The range test relies on the order of the ProductCode kinds: a new kind placed between Gs10
    // and Egais30 would count as a GS code.
    const int t = type();
    return t == ProductCode::Unrecognized || (t >= ProductCode::Gs10 && t <= ProductCode::Egais30);
}

bool LabelCode::isEncodedTradeMark() const
{
    return productCode_.isMarkingType();
}

bool LabelCode::isKnownType() const
{
    const int t = type();
    return t >= ProductCode::Ean8 && t <= ProductCode::Egais30;
}

bool LabelCode::hasProductId() const
{
    return isGs();
}

fdf::LabelCodeType LabelCode::lct2100() const
{
    if (type() == ProductCode::ShortCode)
        return fdf::LctShortCode;
    if (type() != ProductCode::Gs1M)
        return fdf::LctUnrecognized;

    qWarning().noquote() << "t92 length" << t92_.size() << logtab << t92_;
    // The length of the 92 value decides first; a 93 value matters only when 92 has neither known
    // length.
    if (t92_.size() == T92_LONG)
        return fdf::LctCheck88;
    if (t92_.size() != T92_SHORT)
        return t93_.size() == T93_LENGTH ? fdf::LctCheck4 : fdf::LctUnrecognized;

    const QByteArray decoded = QByteArray::fromBase64(t92_.toLatin1());
    const quint32 computed = tailCrc();
    // 44 Base64 characters with one "=" at the end decode to 32 bytes: 28 checked ones and a
    // 4-byte check. fromBase64 skips characters outside its alphabet, so the result can be
    // shorter, and the size test keeps the read inside the array.
    const quint32 stored = decoded.size() >= TAIL_LENGTH + 4
                               ? qFromLittleEndian<quint32>(decoded.constData() + TAIL_LENGTH)
                               : 0;
    qWarning().noquote() << "tail check computed" << computed << "stored" << stored;
    return computed == stored ? fdf::LctCheck44Valid : fdf::LctCheck44Invalid;
}

quint32 LabelCode::tailCrc() const
{
    if (t92_.size() != T92_SHORT)
        return 0;
    return crc32(QByteArray::fromBase64(t92_.toLatin1()).left(TAIL_LENGTH));
}

QString LabelCode::calc2115() const
{
    // Padding to ten digits, the most a 32-bit value needs, leaves four to take even from a small
    // one: a CRC of 7 becomes "0000000007" and gives "0007".
    return QStringLiteral("%1").arg(crc32(rawBytes()), 10, 10, QLatin1Char('0')).right(4);
}

qint64 LabelCode::toLongLong() const
{
    // Without product-code data the result is 0 even when there is a code text. A text that is no
    // decimal number, or one beyond 64 bits, gives 0 as well.
    if (productCode_.data().isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = (tradeMark_.isEmpty() ? productCode_.data() : tradeMark_).toLongLong(&ok, 10);
    return ok ? n : 0;
}

QStringList LabelCode::identifiers() const
{
    switch (type()) {
    case ProductCode::Unrecognized:
    case ProductCode::Ean8:
    case ProductCode::Ean13:
    case ProductCode::Itf14:
    case ProductCode::Fur:
        return {tradeMark_.trimmed()};
    case ProductCode::Gs10:
    case ProductCode::Gs1M:
    case ProductCode::ShortCode:
        // The first two characters of the data are skipped and the next 14 taken; the EGAIS kinds
        // below take everything after those two.
        return {tradeMark_, productCode_.data().mid(2, 14)};
    case ProductCode::Egais20:
    case ProductCode::Egais30:
        return {tradeMark_, productCode_.data().mid(2)};
    default:
        return {};
    }
}

FixNumber LabelCode::shortCodeAmount(bool *ok) const
{
    if (ok)
        *ok = false;
    FixNumber result = fixedmath::money(0);
    if (!productCode_.isGsType() || tradeMark_.isEmpty())
        return result;

    const ProductCodeCreator creator;
    LabelCode scratch;
    // A text that passes as full GS1 carries no amount here, so that form is ruled out before the
    // short one is tried.
    if (creator.checkGs1(tradeMark_, scratch))
        return result;
    if (!creator.checkShortCode(tradeMark_, scratch))
        return result;
    result = decodeBase80(scratch.productCode().data().right(4).toLatin1());
    // An amount of 0, which a character outside the alphabet also gives, leaves the flag false.
    if (ok)
        *ok = result.value() > 0;
    return result;
}

FixNumber LabelCode::decodeBase80(const QByteArray &data)
{
    FixNumber result = fixedmath::money(0);
    const int n = int(data.size());
    qint64 sum = 0;
    for (int i = 0; i < n; ++i) {
        const int digit = base80Digit(data.at(i));
        if (digit < 0)
            return result;
        // The leftmost character weighs most: "AABC" has digits 0, 0, 1, 2 and gives 80 + 2 = 82
        // as the scaled value. Each term is held in 32 bits, which is ample for the four
        // characters of a short code, whose largest sum is 80^4 - 1 = 40959999.
        const quint32 power = quint32(std::llround(std::pow(80.0, double(n - 1 - i))));
        sum += qint64(quint32(power * quint32(digit)));
    }
    result.setValue(sum);
    return result;
}

QVariantMap LabelCode::toMap() const
{
    QVariantMap map;
    map.insert(KEY_LABEL, tradeMark_);
    map.insert(KEY_CODE, productCode_.toMap());
    map.insert(KEY_T91, t91_);
    map.insert(KEY_T92, t92_);
    map.insert(KEY_T93, t93_);
    return map;
}

QVariantMap LabelCode::toExternalMap() const
{
    return QVariantMap();
}

// Only the code text is read: the "code", "t91", "t92" and "t93" entries that toMap writes are
// worked out again from it. "label" wins over "rawLabel" whenever the key is present, even with an
// empty value.
void LabelCode::parseMap(const QVariantMap &map)
{
    clean();
    QString text;
    if (map.contains(KEY_LABEL))
        text = map.value(KEY_LABEL).toString();
    else if (map.contains(KEY_RAW_LABEL))
        text = map.value(KEY_RAW_LABEL).toString();
    text = FormatUtils::removeLeadingGs(text.trimmed());

    const LabelCode recognised = ProductCodeCreator().create(text);
    // The cleaned text is kept as given, whatever the recogniser made of it.
    tradeMark_ = text;
    productCode_ = recognised.productCode_;
    t91_ = recognised.t91_;
    t92_ = recognised.t92_;
    t93_ = recognised.t93_;
}
