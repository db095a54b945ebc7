/*
 * Classifies the text of a product code by a chain of recognisers, the first to accept winning,
 * and derives the data that identifies the product. Each recogniser clears the label first, so a
 * refused attempt leaves nothing behind for the next. The GS1 path works by cutting: it finds the
 * GTIN, then the serial in the rest, then the check elements. checkAndPrepareGs1 uses the same
 * search to decide where group separators belong, and checkAndPrepareKis reuses the fur
 * recogniser.
 */
#include "utils/productcodecreator.h"

#include "utils/formatutils.h"
#include "utils/loghelpers.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QChar GS(0x1D);

// GS1 application-identifier character set 82 as one bracket class.
#define SET82 "[\\x21-\\x22\\x25-\\x2F0-9\\x3A-\\x3FA-Z_a-z]"

constexpr int SHORT_CODE_LENGTH = 29;
constexpr int FUR_LENGTH = 20;
constexpr int EGAIS2_LENGTH = 68;
constexpr int EGAIS3_LENGTH = 150;

// n decimal digits and nothing else.
bool isDigitText(const QString &s, int n)
{
    return s.size() == n && std::all_of(s.cbegin(), s.cend(), [](QChar c) {
               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
}

QStringList capturedTexts(const QRegularExpressionMatch &match)
{
    return match.hasMatch() ? match.capturedTexts() : QStringList();
}

// Lengths of the plain barcodes, which are never GS1 codes.
bool isBarcodeLength(int length)
{
    return length == 8 || length == 13 || length == 14;
}

// What a GS1 code holds: GTIN (01), serial (21) and the check elements 91, 92, 93.
struct Gs1Parts
{
    QString productData; // "01" GTIN "21" serial
    QString t91;
    QString t92;
    QString t93;

    // 91 and 92 count only as a pair, while 93 is enough alone.
    bool hasCheck() const { return (!t91.isEmpty() && !t92.isEmpty()) || !t93.isEmpty(); }
};

// Finds the GTIN and the serial in s and leaves in s what follows the GTIN, or with
// cutAfterSerial what follows the serial. False when either element is missing.
bool findGtinAndSerial(QString &s, bool cutAfterSerial, Gs1Parts &parts)
{
    // Neither pattern is anchored, so characters before an element are skipped. The serial ends at
    // the first character outside the set, such as a group separator, or after 20. From
    // "010460123456789321abc", a separator and "93dEf1", productData becomes
    // "010460123456789321abc" and, with cutAfterSerial, s keeps the separator and "93dEf1".
    static const QRegularExpression gtinPattern(QStringLiteral("01([0-9]{14})"));
    static const QRegularExpression serialPattern(QStringLiteral("21(" SET82 "{0,20})"));

    const QRegularExpressionMatch gtinMatch = gtinPattern.match(s);
    if (!gtinMatch.hasMatch()) {
        qWarning().noquote() << "no GTIN in" << s << loglist(capturedTexts(gtinMatch));
        return false;
    }
    const QString gtin = gtinMatch.captured(1);
    s = s.mid(gtinMatch.capturedEnd(1));
    parts.productData = QStringLiteral("01") + gtin;
    qWarning().noquote() << "GTIN" << gtin << logtab << s;

    const QRegularExpressionMatch serialMatch = serialPattern.match(s);
    if (!serialMatch.hasMatch()) {
        qWarning().noquote() << "no serial in" << s << logtab
                             << loglist(capturedTexts(serialMatch));
        return false;
    }
    const QString serial = serialMatch.captured(1);
    parts.productData += QStringLiteral("21") + serial;
    // An empty serial still counts as found, but s then keeps its "21".
    if (cutAfterSerial && !serial.isEmpty())
        s = s.mid(serialMatch.capturedEnd(1));
    qWarning().noquote() << "serial" << serial << logtab << s << logtab << parts.productData;
    return true;
}

// The check elements 91, 92 and 93 in the rest of a GS1 code.
void findChecks(const QString &s, Gs1Parts &parts)
{
    static const QRegularExpression t91Pattern(QStringLiteral("91([0-9a-fA-F]{4})"));
    // The longest element 92 is 88 characters of base64: at most 21 groups of four, a line
    // break allowed after each, and a padded last group. The bound keeps matching linear.
    static const QRegularExpression t92Pattern(QStringLiteral(
        "92((?:[A-Za-z0-9+/]{4}\\n?){0,21}(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=))"));
    static const QRegularExpression t93Pattern(QStringLiteral("93(" SET82 "{4})"));

    // Each pattern searches s from its start, so the elements may come in any order. One that is
    // not found leaves an empty text, which hasCheck takes as absent.
    parts.t91 = t91Pattern.match(s).captured(1);
    parts.t92 = t92Pattern.match(s).captured(1);
    parts.t93 = t93Pattern.match(s).captured(1);
    qWarning().noquote() << "t91" << parts.t91 << logtab << "t92" << parts.t92 << logtab << "t93"
                         << parts.t93 << logtab
                         << logbinary(QByteArray::fromBase64(parts.t92.toLatin1()));
}

} // namespace

ProductCodeCreator::ProductCodeCreator(QObject *parent)
    : QObject(parent)
{}

ProductCodeCreator::~ProductCodeCreator() = default;

bool ProductCodeCreator::isTooLong(const QString &text)
{
    return text.size() > MAX_CODE_LENGTH;
}

LabelCode ProductCodeCreator::create(const QString &text) const
{
    const QString s = FormatUtils::removeLeadingGs(text);
    LabelCode label;
    if (s.isEmpty())
        return label;
    // No pattern runs on a text longer than any code: it is an unknown code at once.
    if (isTooLong(s.trimmed()))
        return LabelCode(s, ProductCode::Unrecognized, s.left(32));
    // The order decides where formats overlap: "010460123456789321ABCDEFGHIJK" has 29 characters
    // and would also pass checkShortCode, but checkGs1 comes first and takes it.
    if (checkEan8(s, label) || checkEan13(s, label) || checkItf14(s, label) || checkGs1(s, label)
        || checkShortCode(s, label) || checkFur(s, label) || checkEgais2(s, label)
        || checkEgais3(s, label)) {
        return label;
    }
    return LabelCode(s, ProductCode::Unrecognized, s.left(32));
}

bool ProductCodeCreator::checkDigitCode(const char *mark, int width, int type, const QString &text,
                                        LabelCode &label) const
{
    qWarning().noquote() << mark;
    label.clean();
    const QString s = text.trimmed();
    // A wrong check digit refuses the text here, and no later recogniser takes it: checkGs1 turns
    // away these lengths and the others need longer texts, so create reports it as unrecognised.
    if (!isDigitText(s, width) || !isCheckDigitValid(s))
        return false;
    label = LabelCode(s, type, s);
    return true;
}

bool ProductCodeCreator::checkEan8(const QString &text, LabelCode &label) const
{
    return checkDigitCode("CHECK EAN8", 8, ProductCode::Ean8, text, label);
}

bool ProductCodeCreator::checkEan13(const QString &text, LabelCode &label) const
{
    return checkDigitCode("CHECK EAN13", 13, ProductCode::Ean13, text, label);
}

bool ProductCodeCreator::checkItf14(const QString &text, LabelCode &label) const
{
    return checkDigitCode("CHECK ITF14", 14, ProductCode::Itf14, text, label);
}

bool ProductCodeCreator::checkGs1(const QString &text, LabelCode &label) const
{
    label.clean();
    QString s = text.trimmed();
    qWarning().noquote() << "CHECK GS1" << logtab << s.left(MAX_CODE_LENGTH);
    if (isBarcodeLength(int(s.size())) || isTooLong(s))
        return false;

    // The search consumes s, which is why the label below is built from the trimmed text again.
    Gs1Parts parts;
    if (!findGtinAndSerial(s, true, parts))
        return false;
    findChecks(s, parts);

    if (parts.hasCheck()) {
        label = LabelCode(text.trimmed(), ProductCode::Gs1M, parts.productData);
        label.setT91(parts.t91);
        label.setT92(parts.t92);
        label.setT93(parts.t93);
    } else {
        label = LabelCode(text.trimmed(), ProductCode::Gs10, parts.productData);
    }
    return true;
}

bool ProductCodeCreator::checkShortCode(const QString &text, LabelCode &label) const
{
    qWarning().noquote() << "CHECK SHORTCODE";
    label.clean();
    const QString s = text.trimmed();
    if (s.size() != SHORT_CODE_LENGTH)
        return false;

    static const QRegularExpression pattern(QStringLiteral("(" SET82 "{0,29})"));
    const QRegularExpressionMatch match = pattern.match(s);
    // The pattern may match only a part, or nothing at all, and still succeed; comparing the
    // capture with s is what requires all 29 characters to be in the set.
    if (match.captured(1) != s) {
        qWarning().noquote() << "not a short code" << loglist(capturedTexts(match));
        return false;
    }
    if (!isDigitText(s.left(14), 14))
        return false;

    // Rebuilds the form that checkGs1 produces, so both kinds give the same data for the same
    // item: "04601234567893ABCDEFGHIJKwxyz" becomes "010460123456789321ABCDEFGHIJK". The last four
    // characters stay in the code text only.
    const QString data = QStringLiteral("01") + s.left(14) + QStringLiteral("21") + s.mid(14, 11);
    qWarning().noquote() << "short code" << text << logtab << data;
    label = LabelCode(s, ProductCode::ShortCode, data);
    return true;
}

bool ProductCodeCreator::checkFur(const QString &text, LabelCode &label) const
{
    qWarning().noquote() << "CHECK FUR";
    label.clean();
    const QString s = text.trimmed();
    if (s.size() != FUR_LENGTH || s != s.toUpper())
        return false;
    // The groups and hyphens add up to 2+1+6+1+10 = 20 characters, so after the length test a
    // match covers the whole text without anchors.
    static const QRegularExpression pattern(
        QStringLiteral("([A-Z0-9]{2}-[A-Z0-9]{6}-[A-Z0-9]{10})"));
    if (!pattern.match(s).hasMatch())
        return false;
    label = LabelCode(s, ProductCode::Fur, s);
    return true;
}

bool ProductCodeCreator::checkEgais(const char *mark, const QRegularExpression &pattern, int length,
                                    int type, const QString &text, LabelCode &label) const
{
    qWarning().noquote() << mark;
    label.clean();
    const QString s = text.trimmed();
    // The UTF-8 and Latin-1 bytes agree only for pure ASCII text. The pattern's repeat count must
    // equal length, since that is what makes its match cover the whole text.
    if (s.size() != length || s != s.toUpper() || s.toUtf8() != s.toLatin1())
        return false;
    if (!pattern.match(s).hasMatch())
        return false;
    const QString data = type == ProductCode::Egais20 ? s.mid(8, 23) : s.left(14);
    label = LabelCode(s, type, data);
    return true;
}

bool ProductCodeCreator::checkEgais2(const QString &text, LabelCode &label) const
{
    static const QRegularExpression pattern(QStringLiteral("([A-Z0-9]{68})"));
    return checkEgais("CHECK EGAIS2", pattern, EGAIS2_LENGTH, ProductCode::Egais20, text, label);
}

bool ProductCodeCreator::checkEgais3(const QString &text, LabelCode &label) const
{
    static const QRegularExpression pattern(QStringLiteral("([A-Z0-9]{150})"));
    return checkEgais("CHECK EGAIS3", pattern, EGAIS3_LENGTH, ProductCode::Egais30, text, label);
}

bool ProductCodeCreator::isCheckDigitValid(const QString &digits)
{
    const int n = int(digits.size());
    if (n < 2 || !isDigitText(digits, n))
        return false;
    // For "96385074" the weighted sum is 27+6+9+8+15+0+21 = 86, and 10 - 6 gives the check digit
    // 4. The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    int sum = 0;
    for (int i = 0; i < n - 1; ++i) {
        const int d = digits.at(i).unicode() - '0';
        sum += (n - 2 - i) % 2 == 0 ? 3 * d : d;
    }
    return (10 - sum % 10) % 10 == digits.at(n - 1).unicode() - '0';
}

QString ProductCodeCreator::checkAndPrepareGs1(const QString &text)
{
    QString s = text.trimmed();
    qWarning().noquote() << "CHECK GS1" << logtab << s.left(MAX_CODE_LENGTH);
    if (isBarcodeLength(int(s.size())) || s.size() == SHORT_CODE_LENGTH || isTooLong(s))
        return text;

    Gs1Parts parts;
    // The serial stays in s here: without separators its greedy match can swallow the check
    // elements behind it, and findChecks must still see them.
    if (!findGtinAndSerial(s, false, parts))
        return text;
    findChecks(s, parts);
    if (!parts.hasCheck())
        return text;

    // One separator anywhere leaves the text as it is, so preparing an already prepared text
    // changes nothing.
    const bool hasGs = text.contains(GS);
    qWarning().noquote() << "has group separator" << (hasGs ? "true" : "false") << logtab << text;
    if (hasGs)
        return text;

    QString copy = text;
    // The first entry is the six-character escape written out as text. Only the first kind found
    // is replaced, at every place it occurs; "\r\n" must stand before "\n", or a carriage return
    // would be left beside each separator.
    static const QStringList separators = {QStringLiteral("\\u001d"), QStringLiteral("\r\n"),
                                           QStringLiteral("\n"), QStringLiteral(" "),
                                           QStringLiteral("\t")};
    const auto found = std::find_if(separators.cbegin(), separators.cend(),
                                    [&copy](const QString &sep) { return copy.contains(sep); });
    if (found != separators.cend()) {
        copy.replace(*found, GS);
    } else {
        // With nothing to replace, a separator goes in front of each element's two-digit
        // identifier, hence at - 2: "...21abc93dEf1" becomes "...21abc", separator, "93dEf1". The
        // position is looked up in copy each time because earlier insertions shift it.
        for (const QString *value : {&parts.t91, &parts.t92, &parts.t93}) {
            if (value->isEmpty())
                continue;
            const qsizetype at = copy.lastIndexOf(*value);
            if (at >= 2)
                copy.insert(at - 2, GS);
        }
    }
    qWarning().noquote() << copy;
    return copy;
}

QString ProductCodeCreator::checkAndPrepareKis(const QString &text)
{
    qWarning().noquote() << "CHECK KIS" << text;
    static const QString marker = QStringLiteral("?kiz=");
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return text;
    // Everything after the marker must be the fur code. "?kiz=AB-123456-ABCDEFGHIJ" yields the
    // code, but with "&a=1" behind it the part has 24 characters and the text comes back
    // unchanged.
    const QString part = text.mid(at + marker.size()).trimmed();
    LabelCode scratch;
    const bool isFur = ProductCodeCreator().checkFur(part, scratch);
    qWarning().noquote() << part << (isFur ? "true" : "false");
    return isFur ? part : text;
}
