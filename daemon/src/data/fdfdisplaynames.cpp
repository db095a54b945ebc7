/*
 * Turns fiscal-data codes into screen texts by scanning small constant tables of code and text
 * pairs. The code lists for choice boxes come from the same tables, so a new row reaches both the
 * list and the lookup. Texts are stored untranslated and pass through QCoreApplication::translate
 * at each lookup, while the lists hold plain numbers and are built once, on first use. Tax systems
 * have no table here: the value is checked to be a single bit and then named by
 * fdf::taxSystemNames. An unknown code gives an empty string.
 */
#include "data/fdfdisplaynames.h"

#include "data/fdfconstants.h"
#include "data/fdfnames.h"

#include <QCoreApplication>

namespace {

struct CodeText
{
    // Compared by value and not used as an index, so a table may have gaps: item types jump from
    // 27 to 30.
    int code;
    // The source text is also the key of the translation lookup, so changing a letter here loses
    // its translation until the translation files follow. Null marks a code that is listed but has
    // no name.
    const char *text;
};

// QT_TRANSLATE_NOOP only marks the literal for extraction; the translation itself happens in
// textOf. The row order is also the order of itemTypeCodes().
const CodeText OP_TYPE_TEXTS[] = {
    {1, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ТОВАР")},
    {2, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ПОДАКЦИЗНЫЙ ТОВАР")},
    {3, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "РАБОТА")},
    {4, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "УСЛУГА")},
    {5, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "СТАВКА ИГРЫ")},
    {6, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ВЫИГРЫШ АИ")},
    {7, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "СТАВКА ЛОТЕРЕИ")},
    {8, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ВЫИГРЫШ ЛОТЕРЕИ")},
    {9, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ПРЕДОСТАВЛЕНИЕ РИД")},
    {10, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ПЛАТЕЖ")},
    {11, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "АГЕНСТКОЕ ВОЗНАГРАЖДЕНИЕ")},
    {12, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ВЫПЛАТА")},
    {13, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ИНОЙ ПРЕДМЕТ РАСЧЕТА")},
    {14, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ИМУЩЕСТВЕННОЕ ПРАВО")},
    {15, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ВНЕРЕЛИЗАЦИОННЫЙ ДОХОД")},
    {16, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ИНЫЕ ПЛАТЕЖИ И ВЗНОСЫ")},
    {17, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ТОРГОВЫЙ СБОР")},
    {18, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ТУРИСТИЧЕСКИЙ НАЛОГ")},
    {19, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ЗАЛОГ")},
    {20, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "РАСХОД")},
    {21, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ВЗНОСЫ НА ОПС ИП")},
    {22, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ВЗНОСЫ НА ОПС")},
    {23, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ВЗНОСЫ НА ОМС ИП")},
    {24, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ВЗНОСЫ НА ОМС")},
    {25, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ВЗНОСЫ НА ОСС")},
    {26, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ПЛАТЕЖ КАЗИНО")},
    {27, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ВЫДАЧА ДС")},
    {30, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "АТНМ")},
    {31, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "АТМ")},
    {32, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ТНМ")},
    {33, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ТМ")},
};

// The codes are not sorted by rate: 5 is 0% and 11 is 22%. Neither the code nor the row position
// can stand in for the rate.
const CodeText VAT_TEXTS[] = {
    {1, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "НДС 20%")},
    {2, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "НДС 10%")},
    {3, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "НДС 20/120")},
    {4, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "НДС 10/110")},
    {5, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "НДС 0%")},
    {6, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "БЕЗ НДС")},
    {7, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "НДС 5%")},
    {8, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "НДС 7%")},
    {9, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "НДС 5/105")},
    {10, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "НДС 7/107")},
    {11, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "НДС 22%")},
    {12, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "НДС 22/122")},
};

const CodeText PAY_TYPE_TEXTS[] = {
    {1, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ПРЕДОПЛАТА 100%")},
    {2, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ПРЕДОПЛАТА")},
    {3, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "АВАНС")},
    {4, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ПОЛНЫЙ РАСЧЕТ")},
    {5, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ЧАСТИЧНЫЙ РАСЧЕТ И КРЕДИТ")},
    {6, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ПЕРЕДАЧА В КРЕДИТ")},
    {7, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ОПЛАТА КРЕДИТА")},
};

// Code 255 has no text of its own.
const CodeText UNIT_TEXTS[] = {
    {0, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "шт.")},
    {10, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "г")},
    {11, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "кг")},
    {12, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "т")},
    {20, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "см")},
    {21, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "дм")},
    {22, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "м")},
    {30, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "кв.см")},
    {31, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "кв.дм")},
    {32, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "кв.м")},
    {40, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "мл")},
    {41, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "л")},
    {42, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "куб.м")},
    {50, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "кВт*ч")},
    {51, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "ГКал")},
    {70, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "сутки")},
    {71, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "час")},
    {72, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "мин")},
    {73, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "с")},
    {80, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "Кбайт")},
    {81, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "Мбайт")},
    {82, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "Гбайт")},
    {83, QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "Тбайт")},
    {255, nullptr},
};

// These rows carry another context than the tables above, so paymentAttr passes "FdfDisplayNames"
// and not ITEM_CONTEXT.
const CodeText PAYMENT_ATTRS[] = {
    {1, QT_TRANSLATE_NOOP("FdfDisplayNames", "Приход")},
    {2, QT_TRANSLATE_NOOP("FdfDisplayNames", "Возврат прихода")},
    {3, QT_TRANSLATE_NOOP("FdfDisplayNames", "Расход")},
    {4, QT_TRANSLATE_NOOP("FdfDisplayNames", "Возврат расхода")},
};

// Has to stay equal to the context written in the item tables. With a different name the lookup
// finds no translation and translate returns the Russian source text.
const char ITEM_CONTEXT[] = "SimpleReceiptOperationWrapper";

// N is deduced from the array, so the loop covers exactly the rows of the table without an end
// marker. The scan stops at the first match: if a code stood in two rows, the later text would
// never be shown.
template<size_t N>
QString textOf(const CodeText (&table)[N], int code, const char *context)
{
    for (const CodeText &row : table) {
        // A matched row may still have a null text, as 255 does in UNIT_TEXTS. The caller then
        // gets the same empty string as for an unknown code and cannot tell the two apart.
        if (row.code == code)
            return row.text ? QCoreApplication::translate(context, row.text) : QString();
    }
    return QString();
}

// Copies the codes in row order, rows with a null text included, so the list made from UNIT_TEXTS
// ends with 255 although unit(255) is empty.
template<size_t N>
QList<int> codesOf(const CodeText (&table)[N])
{
    QList<int> codes;
    for (const CodeText &row : table)
        codes << row.code;
    return codes;
}

} // namespace

const QList<int> &FdfDisplayNames::itemTypeCodes()
{
    // Filled on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls build nothing. As it holds only numbers, a change of translator does
    // not make it stale.
    static const QList<int> codes = codesOf(OP_TYPE_TEXTS);
    return codes;
}

QString FdfDisplayNames::itemType(int code)
{
    return textOf(OP_TYPE_TEXTS, code, ITEM_CONTEXT);
}

const QList<int> &FdfDisplayNames::vatRateCodes()
{
    static const QList<int> codes = codesOf(VAT_TEXTS);
    return codes;
}

QString FdfDisplayNames::vatRate(int code)
{
    return textOf(VAT_TEXTS, code, ITEM_CONTEXT);
}

const QList<int> &FdfDisplayNames::payTypeCodes()
{
    static const QList<int> codes = codesOf(PAY_TYPE_TEXTS);
    return codes;
}

QString FdfDisplayNames::payType(int code)
{
    return textOf(PAY_TYPE_TEXTS, code, ITEM_CONTEXT);
}

const QList<int> &FdfDisplayNames::unitCodes()
{
    static const QList<int> codes = codesOf(UNIT_TEXTS);
    return codes;
}

QString FdfDisplayNames::unit(int code)
{
    return textOf(UNIT_TEXTS, code, ITEM_CONTEXT);
}

// For a positive value, tax & (tax - 1) clears the lowest set bit, so the result is 0 only when a
// single bit was set: 4 & 3 is 0 and passes, 6 & 5 is 4 and gives an empty string. Zero has to be
// turned away separately, because 0 & -1 is 0 as well.
QString FdfDisplayNames::taxSystem(int tax)
{
    // A single system only: a set of them is no tax system of a receipt.
    if (tax <= 0 || tax > 0x20 || (tax & (tax - 1)) != 0)
        return QString();
    // Exactly one of bits 0 to 5 is set by now, and each has a row in TAX_SYSTEMS, so the answer
    // is one name without a separator: 4 is bit 2, "УСН доход-расход".
    return fdf::taxSystemNames(fdf::Taxes::fromInt(tax));
}

QString FdfDisplayNames::paymentAttr(int attr)
{
    return textOf(PAYMENT_ATTRS, attr, "FdfDisplayNames");
}
