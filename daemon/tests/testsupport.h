#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include "data/coreapiconst.h"
#include "data/coretransaction.h"
#include "data/regdata.h"
#include "data/regnumber.h"
#include "fs/tlv.h"
#include "print/documentblock.h"
#include "print/textprinterdocument.h"
#include "utils/fixnumber.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QVariantList>
#include <QVariantMap>

#include <type_traits>

// Helpers that several test executables share. Header-only: each test includes it as
// "tests/testsupport.h" (tolva_add_test puts daemon/ on the include path).
namespace testsupport {

// Bytes of a hex text; spaces between the digits are for reading only.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The hex rows of every dump in the log joined into one run of byte pairs.
inline QString joinedHexRows(const QStringList &messages)
{
    static const QRegularExpression row(QStringLiteral("^ {15}((?:[0-9a-f]{2} +){1,16})"));
    QStringList pairs;
    for (const QString &message : messages) {
        for (const QString &line : message.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = row.match(line);
            if (m.hasMatch())
                pairs << m.captured(1).simplified();
        }
    }
    return pairs.join(QLatin1Char(' '));
}

// A sum of money from its kopecks, written out so that the tests do not lean on the code's own
// scale.
inline FixNumber money(qint64 kopecks)
{
    return FixNumber(100, kopecks);
}

// The tags of the records, in order.
inline QList<quint16> tags(const Tlv::Stlv &list)
{
    QList<quint16> result;
    for (const Tlv &tlv : list)
        result.append(tlv.tag());
    return result;
}

// The names of a document's saved-field rows, in order; a row that is not one {name: value}
// entry shows as "<bad row>".
inline QStringList rowNames(const QVariantList &rows)
{
    QStringList names;
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        names << (map.size() == 1 ? map.firstKey() : QStringLiteral("<bad row>"));
    }
    return names;
}

// The value of the first saved-field row of that name; "<none>" when there is none.
inline QString rowValue(const QVariantList &rows, const QString &name)
{
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        if (map.contains(name))
            return map.value(name).toString();
    }
    return QStringLiteral("<none>");
}

// Decimal points and digit grouping of the C locale, whatever the machine's locale.
inline void useCLocale()
{
    QLocale::setDefault(QLocale::c());
}

// What a printout depends on besides its input: the C locale and the default paper width of
// 60 dots' format words (0x3C).
inline void usePrintDefaults()
{
    useCLocale();
    PrintFormat::setDefaultWidth(60);
}

// Print blocks as text for golden comparisons: per block a line with its type and its format
// word in hex ("0 0100003C"; an image adds its size in dots, "1 0400003C 384x48", a barcode its
// barcode type, "2 0100003C bc=7"), then each of its lines after "|", a tab written as "\t".
// Barcode and QR blocks show their base64 line.
inline QString dumpBlocks(const DocumentBlocks &blocks)
{
    QString out;
    for (const DocumentBlock &block : blocks) {
        out +=
            QStringLiteral("%1 %2")
                .arg(block.type())
                .arg(QStringLiteral("%1")
                         .arg(static_cast<quint32>(block.format().value()), 8, 16, QLatin1Char('0'))
                         .toUpper());
        if (block.type() == DocumentBlock::Image)
            out +=
                QStringLiteral(" %1x%2").arg(block.bitmap().width()).arg(block.bitmap().height());
        if (block.type() == DocumentBlock::Barcode)
            out += QStringLiteral(" bc=%1").arg(block.barcodeType());
        out += QLatin1Char('\n');
        for (QString line : block.lines())
            out += QLatin1Char('|') + line.replace(QLatin1Char('\t'), QLatin1String("\\t"))
                   + QLatin1Char('\n');
    }
    return out;
}

inline QString dumpDocument(const TextPrinterDocument &document)
{
    return dumpBlocks(document.blocks());
}

// The registration the registration, receipt and request tests start from: a registration
// number that matches the serial and the owner's INN, a storage number, and the owner's, the
// place's and the operator's texts. A test that needs other values sets them on top.
inline RegData sampleRegistration()
{
    RegData reg;
    reg.setRegNumber(QStringLiteral("0000000001034770"));
    reg.setSerial(QStringLiteral("0000000000123456"));
    reg.setOwnerInn(QStringLiteral("1234567894"));
    reg.setFsNumber(QStringLiteral("9999078900012345"));
    reg.setOwnerName(QStringLiteral("ООО Ромашка"));
    reg.setAddress(QStringLiteral("г. Москва, ул. Тверская, 1"));
    reg.setPlace(QStringLiteral("Магазин"));
    reg.setOfdName(QStringLiteral("Оператор"));
    reg.setOfdInn(QStringLiteral("7704211201"));
    reg.setFtsSite(QStringLiteral("www.nalog.gov.ru"));
    reg.setEmail(QStringLiteral("shop@example.org"));
    reg.setTaxes(fdf::TaxOsn | fdf::TaxPatent);
    return reg;
}

// The storage serial number that otherRegistration() goes with.
inline const QString OTHER_FS_SERIAL = QStringLiteral("0000000000000002");

// A registration of another storage in the same register: its own registration number and
// e-mail, for a test in which another storage answers in place of the sample's.
inline RegData otherRegistration()
{
    RegData reg = sampleRegistration();
    reg.setRegNumber(RegNumber::generate(reg.serial(), reg.ownerInn(), 2222222222ULL));
    reg.setFsNumber(OTHER_FS_SERIAL);
    reg.setEmail(QStringLiteral("other@example.org"));
    return reg;
}

// Out-parameters as an earlier step left them: a validation that passes clears them, or, where
// that is its rule, leaves them as they are.
inline constexpr CoreApiConst::ErrorCode STALE_CODE = CoreApiConst::ErrUnset;
inline const QString STALE_MESSAGE = QStringLiteral("stale");

// Runs one validation on stale out-parameters and compares its answer, the code and the text
// it leaves. `check` is the record itself (its isValid(code, message) is called) or a callable
// taking (code, message) for an isValid with more parameters. Call it last in a test function,
// or look at QTest::currentTestFailed() after it: a failed comparison returns from here only.
template<typename Check>
void verifyValidity(const Check &check, bool valid, int code, const QString &message)
{
    CoreApiConst::ErrorCode gotCode = STALE_CODE;
    QString gotMessage = STALE_MESSAGE;
    bool answer = false;
    if constexpr (std::is_invocable_v<const Check &, CoreApiConst::ErrorCode &, QString &>)
        answer = check(gotCode, gotMessage);
    else
        answer = check.isValid(gotCode, gotMessage);
    QCOMPARE(answer, valid);
    QCOMPARE(int(gotCode), code);
    QCOMPARE(gotMessage, message);
}

// The usual rule: valid exactly when the code is 0, and then the message is empty.
template<typename Check>
void verifyValidity(const Check &check, int code, const QString &message)
{
    verifyValidity(check, code == 0, code, message);
}

// A client's request with an external id, as the watcher records it.
inline CoreTransaction transaction(const QString &externalId, CoreApiConst::RemoteCommand operation,
                                   const QVariantMap &params)
{
    CoreTransaction tr;
    tr.setOperation(operation);
    tr.setExternalId(externalId);
    tr.setClientId(QStringLiteral("client-1"));
    tr.setParams(params);
    return tr;
}

} // namespace testsupport

#endif // TESTSUPPORT_H
