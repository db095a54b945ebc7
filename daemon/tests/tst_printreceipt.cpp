/*
 * Checks printed receipts: single items, four receipt kinds, the brief form without a QR code,
 * cashier and buyer data, payments, and a receipt restored from saved fields. Helpers build a
 * standard item and a standard document, and a test changes the part it is about.
 * PrintDocumentFormatter turns these into blocks, which are compared either as a dump, with a tab
 * written as a backslash and a t, or as plain lines with real tabs. The document's total is set on
 * its own and is not the sum of its items, so the two can be tested apart.
 */
#include <QtTest>

#include "data/receiptoperation.h"
#include "docs/receiptdoc.h"
#include "print/printdocumentformatter.h"
#include "print/printformat.h"
#include "tests/testsupport.h"
#include "utils/productcodecreator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

using testsupport::dumpBlocks;
using testsupport::dumpDocument;
using testsupport::money;

using ItemPointer = QSharedPointer<SimpleReceiptOperation>;
// Lets a shared item pointer be stored in the test table and fetched again by QFETCH.
Q_DECLARE_METATYPE(ItemPointer)

namespace {
const QString ITEM_BLOCK = QStringLiteral("0 0100403C\n");
// One piece at 10.00 gives 10.00, and the VAT is contained in that sum: 10.00 x 20 / 120 =
// 1.666..., printed as 1.67. Rows whose extra data must leave no trace on paper compare with this
// text.
const QString PLAIN_ITEM = QStringLiteral("|Т\\tПОЛНЫЙ РАСЧЕТ\n|Чай\n|10.00x1.00000 шт.\\t=10.00\n"
                                          "|НДС 20%\\t1.67\n");

// The first number is the scale and the second the value in that scale, so 100000 over 100000 is
// one piece. The scale also gives the number of decimals, hence 1.00000 in the expected lines.
FixNumber pieces(qint64 scaled)
{
    return FixNumber(100000, scaled);
}

// "Чай", one piece at 10.00, a commodity paid in full, VAT 20%.
template<typename Item>
void fillItem(Item &item)
{
    item.setName(QStringLiteral("Чай"));
    // No unit is set along with the quantity, and the expected lines print шт. for it.
    item.setQuantity(pieces(100000));
    item.setPrice(money(1000));
    item.setType(fdf::ReceiptOperationType::Commodity);
    item.setPaymentType(fdf::ItemPaymentType::FullPayment);
    item.setVatRate(fdf::VatRate::Vat20);
}

// The change runs after the standard values are in place, so it can override them. An empty
// function is skipped, because calling one throws std::bad_function_call.
ItemPointer plainItem(const std::function<void(SimpleReceiptOperation &)> &change = {})
{
    auto item = ItemPointer::create();
    fillItem(*item);
    if (change)
        change(*item);
    return item;
}

// A marked item with a valid check result of the given flags, the fraction n/d (none when d is
// 0) and the control code.
ItemPointer markedItem(int flags, qint64 nominator, qint64 denominator, const QString &crc,
                       std::optional<fdf::ItemUnit> unit = std::nullopt)
{
    LabelCheckResult result;
    result.setLabelCode(ProductCodeCreator().create(QStringLiteral("010460000000001721ABCDE")));
    result.setMode(1);
    result.setClFlags(CheckLabelFlags::fromInt(flags));
    // The unit goes into the check result, while the item's own unit stays unset. The 4/4 row
    // expects кг, so the price line takes it from here.
    result.setUnit(unit);
    // Created as a ReceiptOperation and returned through the base pointer. The object keeps its
    // real type, which items() recovers with dynamic_cast.
    auto item = QSharedPointer<ReceiptOperation>::create();
    fillItem(*item);
    item->setLabelCheckResult(result);
    // A denominator of 0 leaves the fraction unset instead of storing 0/0.
    if (denominator != 0) {
        QuantityFraction fraction;
        fraction.setNominator(nominator);
        fraction.setDenominator(denominator);
        item->setFraction(fraction);
    }
    item->setControlCode(crc);
    return item;
}

// Takes the base class, so that sales, strict-reporting forms and corrections get the same data. A
// test that wants another value for one of these fields must set it after this call, or it is
// overwritten.
void fill(BaseReceiptDoc &doc)
{
    doc.setOwnerName(QStringLiteral("ООО Ромашка"));
    doc.setOwnerInn(QStringLiteral("7704211201"));
    doc.setAddress(QStringLiteral("г. Москва"));
    doc.setRegNumber(QStringLiteral("0000000001012345"));
    doc.setDocNumber(7);
    doc.setFsNumber(QStringLiteral("0000000000000001"));
    // Printed as 0000123456 in the footer, padded to ten digits, but as 123456 in the QR data.
    doc.setFiscalCode(123456);
    doc.setDt(QDateTime(QDate(2024, 1, 15), QTime(14, 30)));
    doc.setCycle(3);
    doc.setReceiptNumber(5);
    doc.setPaymentAttr(1);
    doc.setTax(fdf::TaxOsn);
    doc.setFtsSite(QStringLiteral("www.nalog.gov.ru"));
    // Given in hundredths: 150000 prints as 1500.00.
    doc.setAmount(money(150000));
}

// Stops before the end of the first block, because the receipt's title follows as that block's
// last line.
const QString HEADER = QStringLiteral("0 0400403C\n|ООО Ромашка\n|ИНН 7704211201\n|г. Москва\n");
// Begins with lines and no block header, so the text in front of it must supply one. The ФП line
// has a format of its own and therefore opens another block.
const QString FOOTER = QStringLiteral("|РН ККТ\\t0000000001012345\n|ФД 7\\tФН 0000000000000001\n"
                                      "0 0C00403C\n|ФП 0000123456\n");
// The payload in encoded form; receipt() compares the plain bytes as well.
const QString QR_BLOCK =
    QStringLiteral("3 0400403C\n"
                   "|dD0yMDI0MDExNVQxNDMwJnM9MTUwMC4wMCZmbj0wMDAwMDAwMDAwMDAwMDAxJmk9NyZmcD0xMjM0NT"
                   "Ymbj0x\n");

// The lines between the total and the QR code.
QString paymentLines(const BaseReceiptDoc &doc)
{
    const PrintDocumentFormatter formatter{RegData()};
    // Uses the full form, where the QR block ends the payments block. In the brief form the footer
    // lines would be part of the result.
    const DocumentBlocks blocks = formatter.receipt(&doc, false).blocks();
    // The total is the first bold block and the payments come right after it. Stopping one short
    // of the end keeps at(i + 1) in range. Without a bold block the result is an empty string,
    // which matches no expected row.
    for (int i = 0; i + 1 < blocks.size(); ++i) {
        if (blocks.at(i).format().isBold())
            return dumpBlocks({blocks.at(i + 1)});
    }
    return QString();
}

// The receipt-data lines, after the header.
QStringList dataLines(const BaseReceiptDoc &doc)
{
    const PrintDocumentFormatter formatter{RegData()};
    // Block 1 holds the receipt data. Items would be merged into it, so the callers pass documents
    // without items. These lines contain real tabs, unlike a dump.
    return formatter.receipt(&doc, true).blocks().at(1).lines();
}
} // namespace

// A _data slot runs before init() does for its rows, so these slots just build values and leave
// the formatting to the test slots.
class TestPrintReceipt : public QObject
{
    Q_OBJECT
private slots:
    void init() { testsupport::usePrintDefaults(); }

    void items_data();
    void items();
    void receipt();
    void receiptKinds_data();
    void receiptKinds();
    void briefForm();
    void cashierAndData_data();
    void cashierAndData();
    void payments_data();
    void payments();
    void itemList();
    void readBackTwice();
};

void TestPrintReceipt::items_data()
{
    QTest::addColumn<ItemPointer>("item");
    QTest::addColumn<QString>("lines");

    QTest::newRow("plain") << plainItem() << PLAIN_ITEM;
    // An advance drops the name line, while the price and VAT lines remain.
    QTest::newRow("advance: no name") << plainItem([](SimpleReceiptOperation &i) {
        i.setPaymentType(fdf::ItemPaymentType::Advance);
    }) << "|Т\\tАВАНС\n|10.00x1.00000 шт.\\t=10.00\n|НДС 20%\\t1.67\n";
    // The text after the tab is empty, but the tab stays, so the line still has two parts.
    QTest::newRow("no payment method") << plainItem([](SimpleReceiptOperation &i) {
        i.setPaymentType(fdf::ItemPaymentType::None);
    }) << "|Т\\t\n|Чай\n|10.00x1.00000 шт.\\t=10.00\n|НДС 20%\\t1.67\n";
    // NoVat here and Vat0 in the next row both print without a sum, but under different labels.
    QTest::newRow("no VAT") << plainItem([](SimpleReceiptOperation &i) {
        i.setVatRate(fdf::VatRate::NoVat);
    }) << "|Т\\tПОЛНЫЙ РАСЧЕТ\n|Чай\n|10.00x1.00000 шт.\\t=10.00\n|БЕЗ НДС\\t\n";
    QTest::newRow("VAT 0%") << plainItem([](SimpleReceiptOperation &i) {
        i.setVatRate(fdf::VatRate::Vat0);
    }) << "|Т\\tПОЛНЫЙ РАСЧЕТ\n|Чай\n|10.00x1.00000 шт.\\t=10.00\n|НДС 0%\\t\n";
    // 1500 in thousandths is 1.500, so three decimals print instead of five. The sum is 10.00 x
    // 1.500 = 15.00, and the VAT in it is 15.00 x 22 / 122 = 2.704..., printed as 2.70.
    QTest::newRow("service by the kilogram, VAT 22%") << plainItem([](SimpleReceiptOperation &i) {
        i.setType(fdf::ReceiptOperationType::Service);
        i.setPaymentType(fdf::ItemPaymentType::CreditTransfer);
        i.setUnit(fdf::ItemUnit::Kilogram);
        i.setQuantity(FixNumber(1000, 1500));
        i.setVatRate(fdf::VatRate::Vat22);
    }) << "|У\\tПЕРЕДАЧА В КРЕДИТ\n|Чай\n|10.00x1.500 кг\\t=15.00\n|НДС 22%\\t2.70\n";
    // Country and declaration print as a pair. This row and the next set one of them and expect
    // neither line.
    QTest::newRow("country without declaration")
        << plainItem([](SimpleReceiptOperation &i) { i.setCountryCode(QStringLiteral("643")); })
        << PLAIN_ITEM;
    QTest::newRow("declaration without country") << plainItem([](SimpleReceiptOperation &i) {
        i.setDeclarationNumber(QStringLiteral("10702070/010124/0000001"));
    }) << PLAIN_ITEM;
    // An excise that is set to zero still prints as 0.00, whereas an unset one gives no line.
    QTest::newRow("requisite, excise of zero, origin")
        << plainItem([](SimpleReceiptOperation &i) {
               i.setAdditionalParam(QStringLiteral("партия 5"));
               i.setExciseTax(money(0));
               i.setCountryCode(QStringLiteral("643"));
               i.setDeclarationNumber(QStringLiteral("10702070/010124/0000001"));
           })
        << PLAIN_ITEM
               + "|партия 5\n|АКЦИЗ\\t0.00\n|КОД СТРАНЫ\\t643\n"
                 "|ДЕКЛАРАЦИЯ\\t10702070/010124/0000001\n";

    // A marked item without a check result prints as a plain one.
    auto unchecked = QSharedPointer<ReceiptOperation>::create();
    fillItem(*unchecked);
    // The flags and a valid fraction are set on the item itself, to show that they have no effect
    // while there is no check result.
    unchecked->setCheckLabelFlags(CheckLabelFlags::fromInt(15));
    QuantityFraction quarter;
    quarter.setNominator(1);
    quarter.setDenominator(4);
    unchecked->setFraction(quarter);
    // The explicit ItemPointer is needed because a test row accepts exactly the column's type, and
    // a pointer to ReceiptOperation is a different one.
    QTest::newRow("marked, unchecked") << ItemPointer(unchecked) << PLAIN_ITEM;

    // The quarter does not reduce the sum: the line stays 10.00 x 1.00000 = 10.00 and does not
    // become 2.50.
    QTest::newRow("fraction 1/4, [М+], crc")
        << markedItem(15, 1, 4, QStringLiteral("ab"))
        << "|Т\\tПОЛНЫЙ РАСЧЕТ\n|Чай\n|10.00x1.00000 шт.\\t=10.00\n|ДРОБЬ 1/4\\t[М+] ab\n"
           "|НДС 20%\\t1.67\n";
    // A control code made of blanks counts as empty, and no space is left behind the mark.
    QTest::newRow("fraction 1/4, [М-], blank crc")
        << markedItem(1, 1, 4, QStringLiteral("  "))
        << "|Т\\tПОЛНЫЙ РАСЧЕТ\n|Чай\n|10.00x1.00000 шт.\\t=10.00\n|ДРОБЬ 1/4\\t[М-]\n"
           "|НДС 20%\\t1.67\n";
    // No mark for flags 2: the fraction alone, and the crc is not printed.
    QTest::newRow("fraction 1/4, no mark")
        << markedItem(2, 1, 4, QStringLiteral("ab"))
        << "|Т\\tПОЛНЫЙ РАСЧЕТ\n|Чай\n|10.00x1.00000 шт.\\t=10.00\n|ДРОБЬ\\t1/4\n"
           "|НДС 20%\\t1.67\n";
    // A fraction that is not valid: the ordinary price line with the unit, the mark alone.
    QTest::newRow("fraction 4/4, [М+]")
        << markedItem(15, 4, 4, QString(), fdf::ItemUnit::Kilogram)
        << "|Т\\tПОЛНЫЙ РАСЧЕТ\n|Чай\n|10.00x1.00000 кг\\t=10.00\n|\\t[М+]\n|НДС 20%\\t1.67\n";
    // Zero parts of four is not a valid fraction either, so the mark stands alone. The code is not
    // trimmed: the separating space and the code's own first space give two in a row.
    QTest::newRow("fraction 0/4, [М], crc with blanks")
        << markedItem(0, 0, 4, QStringLiteral(" ab "))
        << "|Т\\tПОЛНЫЙ РАСЧЕТ\n|Чай\n|10.00x1.00000 шт.\\t=10.00\n|\\t[М]  ab \n"
           "|НДС 20%\\t1.67\n";
    // With neither a fraction nor a mark there is no line to carry the crc, so the item prints as
    // a plain one.
    QTest::newRow("no fraction, no mark")
        << markedItem(2, 0, 0, QStringLiteral("ab")) << PLAIN_ITEM;
}

void TestPrintReceipt::items()
{
    QFETCH(ItemPointer, item);
    QFETCH(QString, lines);

    const PrintDocumentFormatter formatter{RegData()};
    // Null for a plain item. The column stores items as base pointers, so the real type has to be
    // found here to choose between the two formatter methods.
    const auto *marked = dynamic_cast<const ReceiptOperation *>(item.data());
    const DocumentBlocks blocks =
        marked ? formatter.receiptOperation(*marked) : formatter.simpleReceiptOperation(*item);
    QCOMPARE(dumpBlocks(blocks), ITEM_BLOCK + lines);
}

void TestPrintReceipt::receipt()
{
    ReceiptDoc doc;
    fill(doc);
    doc.setCashier(QStringLiteral("Иванов"));
    doc.setBuyerPhone(QStringLiteral("+79990000000"));
    doc.setOperations({plainItem()});
    // The cash sum is what remains after the change: 1500.00 + 500.00 change = 2000.00 received.
    // The НАЛ. line prints the 1500.00.
    doc.setCash(money(150000));
    doc.setChange(money(50000));
    // Printed as set and not added up from the items: 250.00 here, against 1.67 on the item's own
    // VAT line.
    doc.setVat20(money(25000));

    // PLAIN_ITEM follows without ITEM_BLOCK, because an item's block has the same header as the
    // receipt data and is merged into it.
    const QString expected =
        HEADER
        + QStringLiteral("|Кассовый чек\n"
                         "0 0100403C\n|КАССИР\\tИванов\n|ЧЕК 5\\t15.01.2024 14:30\n"
                         "|ПРИХОД\\tСМЕНА 3\n|ТЕЛ. ПОКУПАТЕЛЯ\\t+79990000000\n|СНО ОСН\n"
                         "|САЙТ ФНС\\twww.nalog.gov.ru\n")
        + PLAIN_ITEM
        + QStringLiteral("0 0900603C\n|ИТОГ\\t1500.00\n"
                         "0 0100403C\n|ПОЛУЧЕНО НАЛ.\\t2000.00\n|СДАЧА\\t500.00\n"
                         "|НАЛ.\\t1500.00\n|СУММА НДС 20%\\t250.00\n")
        + QR_BLOCK + QStringLiteral("0 0100403C\n") + FOOTER;
    const PrintDocumentFormatter formatter{RegData()};
    const TextPrinterDocument printout = formatter.receipt(&doc, false);
    QCOMPARE(dumpDocument(printout), expected);
    // Date and time are joined as 20240115T1430, i is the document number 7, fp has no padding,
    // and n is the payment attribute 1 from fill().
    QCOMPARE(printout.blocks().at(4).qrCodeData(),
             QByteArray("t=20240115T1430&s=1500.00&fn=0000000000000001&i=7&fp=123456&n=1"));

    // Sums keep the full stop under a locale with a decimal comma.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(dumpDocument(formatter.receipt(&doc, false)), expected);
}

void TestPrintReceipt::receiptKinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("basis");

    // The number serves twice: receiptKinds() picks the class by it and then expects the
    // document's type() to return it.
    QTest::newRow("receipt") << 3 << "Кассовый чек" << false;
    QTest::newRow("strict-reporting form") << 4 << "БСО" << false;
    QTest::newRow("correction") << 31 << "Чек коррекции" << true;
    QTest::newRow("correction form") << 41 << "БСО коррекции" << true;
}

void TestPrintReceipt::receiptKinds()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(bool, basis);

    std::unique_ptr<BaseReceiptDoc> doc;
    CorrectionReason reason;
    reason.setDate(QDate(2024, 1, 10));
    // Set so that a printed number would be noticed: the expected lines contain the date but no
    // 12.
    reason.setDocNumber(QStringLiteral("12"));
    if (type == 3) {
        doc.reset(new ReceiptDoc);
    } else if (type == 4) {
        doc.reset(new FosaDoc);
    } else {
        // The conditional needs a common pointer type, which exists because one of the correction
        // classes derives from the other. Both therefore get the reason through the same call.
        auto *correction = type == 31 ? new CorrectionDoc : new CorrectionFosaDoc;
        correction->setCorrectionReason(reason);
        doc.reset(correction);
    }
    fill(*doc);
    QCOMPARE(doc->type(), type);

    // Every kind prints the same receipt line; the corrections add their basis date only.
    QStringList lines{QStringLiteral("ЧЕК 5\t15.01.2024 14:30"), QStringLiteral("ПРИХОД\tСМЕНА 3"),
                      QStringLiteral("СНО ОСН"), QStringLiteral("САЙТ ФНС\twww.nalog.gov.ru")};
    if (basis)
        lines << QStringLiteral("ОСН. ДЛЯ КОРР.\t10.01.2024");
    QCOMPARE(dataLines(*doc), lines);
    const PrintDocumentFormatter formatter{RegData()};
    // The title closes the first block, after the owner's lines, hence last().
    QCOMPARE(formatter.receipt(doc.get(), false).blocks().first().lines().last(), title);
}

void TestPrintReceipt::briefForm()
{
    ReceiptDoc doc;
    fill(doc);
    doc.setCash(money(150000));
    const PrintDocumentFormatter formatter{RegData()};
    const TextPrinterDocument full = formatter.receipt(&doc, false);
    const TextPrinterDocument brief = formatter.receipt(&doc, true);
    // The same lines; only the QR block is missing, so the footer joins the payments block.
    QCOMPARE(brief.textLines(), full.textLines());
    // Header, receipt data, total, payments, QR code, and two blocks for the footer.
    QCOMPARE(full.size(), 7);
    QCOMPARE(dumpBlocks({full.blocks().at(4)}), QR_BLOCK);
    for (const DocumentBlock &block : brief.blocks())
        QCOMPARE(block.type(), int(DocumentBlock::Text));
}

void TestPrintReceipt::cashierAndData_data()
{
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<int>("tax");
    QTest::addColumn<QString>("requisite");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QStringList>("lines");

    const QString receiptLine = QStringLiteral("ЧЕК 5\t15.01.2024 14:30");
    const QString shiftLine = QStringLiteral("ПРИХОД\tСМЕНА 3");
    QTest::newRow("no cashier, phone")
        << ""
        << "+7999" << 1 << ""
        << "nalog.ru"
        << QStringList{receiptLine, shiftLine, "ТЕЛ. ПОКУПАТЕЛЯ\t+7999", "СНО ОСН",
                       "САЙТ ФНС\tnalog.ru"};
    // A cashier text that already contains the word prints as it is, without the label and tab. An
    // empty site, unlike an empty cashier, still gives its line.
    QTest::newRow("named cashier, e-mail")
        << "КАССИР Петрова"
        << "a@b.ru" << 32 << ""
        << ""
        << QStringList{"КАССИР Петрова", receiptLine, shiftLine, "ЭЛ. АДР. ПОКУПАТЕЛЯ\ta@b.ru",
                       "СНО ПАТЕНТ",     "САЙТ ФНС\t"};
    // The word is recognised in lower case and in the middle of the text too. Tax 0 has no bit
    // set, so СНО stands without a name.
    QTest::newRow("Кассир in another case, no tax")
        << "Старший кассир Сидоров"
        << "" << 0 << ""
        << "s"
        << QStringList{"Старший кассир Сидоров", receiptLine, shiftLine, "СНО", "САЙТ ФНС\ts"};
    // 3 sets bits 0 and 1, and such a combination prints no name. The requisite shares the tax
    // line, behind a space and a tab.
    QTest::newRow("several tax bits, requisite")
        << "Иванов"
        << "" << 3 << "доп"
        << "s" << QStringList{"КАССИР\tИванов", receiptLine, shiftLine, "СНО \tдоп", "САЙТ ФНС\ts"};
    // 64 is a single bit, but no name is printed for it, so the line looks the same as for tax 0.
    QTest::newRow("tax bit 6") << ""
                               << "" << 64 << ""
                               << "s" << QStringList{receiptLine, shiftLine, "СНО", "САЙТ ФНС\ts"};
}

void TestPrintReceipt::cashierAndData()
{
    QFETCH(QString, cashier);
    QFETCH(QString, contact);
    QFETCH(int, tax);
    QFETCH(QString, requisite);
    QFETCH(QString, site);
    QFETCH(QStringList, lines);

    ReceiptDoc doc;
    // Must come before the setters below, since it sets a tax and a site of its own.
    fill(doc);
    doc.setCashier(cashier);
    doc.setBuyerPhone(contact);
    doc.setTax(quint8(tax));
    doc.setAdditionalParam(requisite);
    doc.setFtsSite(site);
    QCOMPARE(dataLines(doc), lines);
}

void TestPrintReceipt::payments_data()
{
    QTest::addColumn<QVariantMap>("sums");
    QTest::addColumn<QString>("payments");

    // Wraps an amount for the map. A missing key means an unset sum, which is different from a sum
    // of zero.
    const auto kopecks = [](qint64 value) { return QVariant::fromValue(money(value)); };
    QTest::newRow("none") << QVariantMap() << "0 0100403C\n";
    // Change prints when it is above zero: 0 here and -5 in the next row drop both the ПОЛУЧЕНО
    // НАЛ. and the СДАЧА line.
    QTest::newRow("change of zero") << QVariantMap{{"change", kopecks(0)}, {"cash", kopecks(100)}}
                                    << "0 0100403C\n|НАЛ.\\t1.00\n";
    QTest::newRow("negative change") << QVariantMap{{"change", kopecks(-5)}} << "0 0100403C\n";
    // Unset cash counts as zero in the received sum: 0.00 + 2.50 = 2.50. The НАЛ. line is missing
    // because no cash was set.
    QTest::newRow("change without cash") << QVariantMap{{"change", kopecks(250)}}
                                         << "0 0100403C\n|ПОЛУЧЕНО НАЛ.\\t2.50\n|СДАЧА\\t2.50\n";
    // A prepayment of zero prints as 0.00, unlike a change of zero. The map sorts its keys, so the
    // order written here has no influence on the order of the printed lines.
    QTest::newRow("every payment and the six VAT sums")
        << QVariantMap{{"card", kopecks(100)},    {"prepay", kopecks(0)},
                       {"postpay", kopecks(300)}, {"barter", kopecks(400)},
                       {"vat20", kopecks(1)},     {"vat10", kopecks(2)},
                       {"vat20_120", kopecks(3)}, {"vat10_110", kopecks(4)},
                       {"vat0", kopecks(5)},      {"vatNone", kopecks(6)}}
        << "0 0100403C\n|БЕЗНАЛ.\\t1.00\n|ПРЕДВАРИТЕЛЬНАЯ ОПЛАТА (АВАНС)\\t0.00\n"
           "|ПОСЛЕДУЮЩАЯ ОПЛАТА (КРЕДИТ)\\t3.00\n|ИНАЯ ФОРМА ОПЛАТЫ\\t4.00\n"
           "|СУММА НДС 20%\\t0.01\n|СУММА НДС 10%\\t0.02\n|СУММА НДС 20/120\\t0.03\n"
           "|СУММА НДС 10/110\\t0.04\n|СУММА НДС 0%\\t0.05\n|СУММА БЕЗ НДС \\t0.06\n";
    // Sums of the newer rates are not printed.
    QTest::newRow("VAT 22% only") << QVariantMap{{"vat22", kopecks(100)}, {"vat5", kopecks(1)}}
                                  << "0 0100403C\n";
    // The value 1 adds the КМ? line, while 0 adds nothing, just like a result that was not set.
    QTest::newRow("marking codes not all valid")
        << QVariantMap{{"labels", 1}} << "0 0100403C\n|\\tКМ?\n";
    QTest::newRow("marking codes valid") << QVariantMap{{"labels", 0}} << "0 0100403C\n";
    QTest::newRow("user requisite")
        << QVariantMap{{"userParam", true}} << "0 0100403C\n|Номер заказа\n|A-17\n";
}

void TestPrintReceipt::payments()
{
    QFETCH(QVariantMap, sums);
    QFETCH(QString, payments);

    ReceiptDoc doc;
    fill(doc);
    // The return type is spelled out because the two return statements differ in type,
    // std::nullopt and FixNumber.
    const auto sum = [&sums](const char *key) -> BaseReceiptDoc::Sum {
        const QVariant value = sums.value(QLatin1String(key));
        if (!value.isValid())
            return std::nullopt;
        return value.value<FixNumber>();
    };
    doc.setChange(sum("change"));
    doc.setCash(sum("cash"));
    doc.setCard(sum("card"));
    doc.setPrepay(sum("prepay"));
    doc.setPostpay(sum("postpay"));
    doc.setBarter(sum("barter"));
    doc.setVat20(sum("vat20"));
    doc.setVat10(sum("vat10"));
    doc.setVat20_120(sum("vat20_120"));
    doc.setVat10_110(sum("vat10_110"));
    doc.setVat0(sum("vat0"));
    doc.setVatNone(sum("vatNone"));
    doc.setVat22(sum("vat22"));
    doc.setVat5(sum("vat5"));
    // The setter is called just for rows with the key, so the others keep the document's default.
    // The same holds for the user requisite below.
    if (sums.contains(QStringLiteral("labels")))
        doc.setLabelsCheckResult(quint8(sums.value(QStringLiteral("labels")).toInt()));
    if (sums.contains(QStringLiteral("userParam"))) {
        ReceiptAdditionalUserParam param;
        param.setName(QStringLiteral("Номер заказа"));
        param.setValue(QStringLiteral("A-17"));
        doc.setUserParam(param);
    }
    QCOMPARE(paymentLines(doc), payments);
}

void TestPrintReceipt::itemList()
{
    ReceiptDoc doc;
    fill(doc);
    BuyerInfo buyer;
    buyer.setAddress(QStringLiteral("ул. Ленина, 2"));
    // The buyer has an address but no name; the name line prints all the same, with nothing after
    // its tab.
    doc.setBuyerInfo(buyer);
    // An empty element is skipped; the other items print in order, one block each merged
    // into the receipt data.
    doc.setOperations({plainItem(), ItemPointer(), markedItem(15, 1, 4, QString())});
    const PrintDocumentFormatter formatter{RegData()};
    const DocumentBlocks blocks = formatter.receipt(&doc, true).blocks();
    // Blocks 1 and 2 are the receipt data with its items, and the total. The total is the 1500.00
    // from fill(), although the two items come to 20.00.
    QCOMPARE(dumpBlocks(blocks.mid(1, 2)),
             QStringLiteral("0 0100403C\n|ЧЕК 5\\t15.01.2024 14:30\n|ПРИХОД\\tСМЕНА 3\n"
                            "|ПОКУПАТЕЛЬ\\t\n|АДРЕС КЛИЕНТА\\tул. Ленина, 2\n|СНО ОСН\n"
                            "|САЙТ ФНС\\twww.nalog.gov.ru\n")
                 + PLAIN_ITEM
                 + QStringLiteral("|Т\\tПОЛНЫЙ РАСЧЕТ\n|Чай\n|10.00x1.00000 шт.\\t=10.00\n"
                                  "|ДРОБЬ 1/4\\t[М+]\n|НДС 20%\\t1.67\n"
                                  "0 0900603C\n|ИТОГ\\t1500.00\n"));

    // Without items: still the total and the payments block.
    doc.setOperations({});
    const DocumentBlocks bare = formatter.receipt(&doc, true).blocks();
    // The total keeps index 2 with or without items, because items add no blocks of their own.
    QCOMPARE(dumpBlocks(bare.mid(2, 1)), QStringLiteral("0 0900603C\n|ИТОГ\\t1500.00\n"));
}

// A receipt read back from the archive twice prints the same: an item whose quantity did not
// come back (0) keeps the quantity's scale when it is written and read again.
void TestPrintReceipt::readBackTwice()
{
    ReceiptDoc doc;
    fill(doc);
    doc.setOperations({plainItem()});
    // The archive's rows, the item's without its quantity.
    QVariantList rows = doc.savedFields();
    for (QVariant &row : rows) {
        QVariantMap fields = row.toMap();
        if (!fields.contains(QStringLiteral("operation")))
            continue;
        QJsonObject item =
            QJsonDocument::fromJson(fields.value(QStringLiteral("operation")).toString().toUtf8())
                .object();
        item.remove(QStringLiteral("quantity"));
        fields.insert(QStringLiteral("operation"),
                      QString::fromUtf8(QJsonDocument(item).toJson(QJsonDocument::Compact)));
        // toMap() returned a copy, so the edited map has to be written back, or the saved quantity
        // would still be there.
        row = fields;
    }
    const PrintDocumentFormatter formatter{RegData()};
    // Fills the new document before applying the saved rows, so both passes start from the same
    // values and a difference in print can come from the rows alone.
    const auto readBack = [](const QVariantList &saved) {
        auto restored = std::make_unique<ReceiptDoc>();
        fill(*restored);
        restored->setSavedFields(saved);
        return restored;
    };
    // Must be registered before the first read. It covers one message, and the test fails if no
    // warning with this beginning arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No amount quantity")));
    const std::unique_ptr<ReceiptDoc> once = readBack(rows);
    const std::unique_ptr<ReceiptDoc> twice = readBack(once->savedFields());
    const QString first = dumpDocument(formatter.receipt(once.get(), false));
    // Shows that the lost quantity prints as zero with five decimals and a sum of 0.00. Comparing
    // the two dumps alone would also pass if both had lost the item.
    QVERIFY2(first.contains(QStringLiteral("|Чай\n|10.00x0.00000 шт.\\t=0.00\n")),
             qPrintable(first));
    // The second document was read from what the first one wrote. If the scale were lost on the
    // way, the zero would print with other decimals and the dumps would differ.
    QCOMPARE(dumpDocument(formatter.receipt(twice.get(), false)), first);
}

// Needs no display. As the class is defined in this source file, its moc output has to be included
// after it.
QTEST_GUILESS_MAIN(TestPrintReceipt)
#include "tst_printreceipt.moc"
