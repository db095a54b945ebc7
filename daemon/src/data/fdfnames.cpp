/*
 * Gives short texts for fiscal values from two kinds of table. Words of flags go through bitTexts,
 * which yields one text per set bit, and single codes go through codeText, which yields the one
 * matching text. The public functions mostly choose the table and, for some words, join the texts.
 * The unit table also feeds isValidItemUnit, so a row added for its text makes that code valid
 * too.
 */
#include "data/fdfnames.h"

#include <QSet>

namespace {

struct BitText
{
    // The position of the bit and not its mask, because bitTexts shifts 1u by it; it has to stay
    // within 0 to 31.
    int bit;
    const char *text;
};

const BitText FS_WARNINGS[] = {
    {0, "РЕСУРС ФН МЕНЕЕ 3 ДНЕЙ"},
    {1, "РЕСУРС ФН МЕНЕЕ 30 ДНЕЙ"},
    {2, "ПАМЯТЬ ФН ЗАПОЛНЕНА"},
    {3, "ОФД НЕ ОТВЕЧАЕТ"},
};

// Bits 0 and 5 have no row and are dropped silently: a word of 0x21 gives an empty text.
const BitText OFD_NOTICES[] = {
    {1, "ОШИБКА ФЛК"},         {2, "ПРОВЕРЬ КАБИНЕТ ККТ"}, {3, "ТРЕБ. ОБНОВ. ФФД ККТ"},
    {4, "ККТ ВКЛ. В ПЛАН НО"}, {6, "ТРЕБ. НАСТР. ККТ"},    {7, "ОФД АННУЛИРОВАН"},
};

// FdfDisplayNames::taxSystem counts on a row for each of bits 0 to 5.
const BitText TAX_SYSTEMS[] = {
    {0, "ОСН"}, {1, "УСН доход"}, {2, "УСН доход-расход"}, {3, "ЕНВД"}, {4, "ЕСХН"}, {5, "ПАТЕНТ"},
};

const BitText REG_USAGES[] = {
    {1, "ПРИНТЕР В АВТОМАТЕ"},
    {2, "АС БСО"},
    {5, "ККТ ДЛЯ ИНТЕРНЕТ"},
    {6, "ПОДАКЦИЗНЫЕ ТОВАРЫ"},
    {8, "ТМТ"},
    {9, "ККТ ДЛЯ УСЛУГ"},
    {10, "ПРОВЕДЕНИЕ АЗАРТНОЙ ИГРЫ"},
    {11, "ПРОВЕДЕНИЕ ЛОТЕРЕИ"},
    {12, "ЛОМБАРД"},
    {13, "СТРАХОВАНИЕ"},
    {14, "ККТ С ТОРГ. АВТОМАТОМ"},
    {15, "ККТ В ОБЩ. ПИТАНИИ"},
    {16, "ККТ В ОПТ. ТОРГОВЛЕ С ОРГ. И ИП"},
};

// The texts of the set bits, in ascending bit order (the tables are sorted by bit).
template<std::size_t N>
QStringList bitTexts(quint32 word, const BitText (&table)[N])
{
    QStringList texts;
    for (const BitText &entry : table) {
        if (word & (1u << entry.bit))
            texts << QString::fromUtf8(entry.text);
    }
    return texts;
}

const QString SEPARATOR = QStringLiteral(", ");

struct CodeText
{
    quint8 code;
    const char *text;
};

// Holds the same codes as OP_TYPE_TEXTS of the screen names, with abbreviations for 1 to 13 and
// 26. A new item type needs a row in both tables.
const CodeText PAYMENT_OBJECTS[] = {
    {1, "Т"},
    {2, "АТ"},
    {3, "Р"},
    {4, "У"},
    {5, "СА"},
    {6, "ВА"},
    {7, "СЛ"},
    {8, "ВЛ"},
    {9, "РИД"},
    {10, "П"},
    {11, "АВ"},
    {12, "В"},
    {13, "ИПР"},
    {14, "ИМУЩЕСТВЕННОЕ ПРАВО"},
    {15, "ВНЕРЕЛИЗАЦИОННЫЙ ДОХОД"},
    {16, "ИНЫЕ ПЛАТЕЖИ И ВЗНОСЫ"},
    {17, "ТОРГОВЫЙ СБОР"},
    {18, "ТУРИСТИЧЕСКИЙ НАЛОГ"},
    {19, "ЗАЛОГ"},
    {20, "РАСХОД"},
    {21, "ВЗНОСЫ НА ОПС ИП"},
    {22, "ВЗНОСЫ НА ОПС"},
    {23, "ВЗНОСЫ НА ОМС ИП"},
    {24, "ВЗНОСЫ НА ОМС"},
    {25, "ВЗНОСЫ НА ОСС"},
    {26, "ПК"},
    {27, "ВЫДАЧА ДС"},
    {30, "АТНМ"},
    {31, "АТМ"},
    {32, "ТНМ"},
    {33, "ТМ"},
};

const CodeText ITEM_UNITS[] = {
    {0, "шт."},    {10, "г"},     {11, "кг"},    {12, "т"},     {20, "см"},    {21, "дм"},
    {22, "м"},     {30, "кв.см"}, {31, "кв.дм"}, {32, "кв.м"},  {40, "мл"},    {41, "л"},
    {42, "куб.м"}, {50, "кВт*ч"}, {51, "ГКал"},  {70, "сутки"}, {71, "час"},   {72, "мин"},
    {73, "с"},     {80, "Кбайт"}, {81, "Мбайт"}, {82, "Гбайт"}, {83, "Тбайт"},
};

template<std::size_t N>
QString codeText(quint8 code, const CodeText (&table)[N])
{
    for (const CodeText &entry : table) {
        if (entry.code == code)
            return QString::fromUtf8(entry.text);
    }
    return QString();
}

} // namespace

namespace fdf {

QStringList fsWarningNames(int warnings)
{
    return bitTexts(static_cast<quint32>(warnings), FS_WARNINGS);
}

QString ofdNoticeNames(const quint32 &notices)
{
    return bitTexts(notices, OFD_NOTICES).join(SEPARATOR);
}

QString taxSystemNames(const Taxes &taxes)
{
    // The value 0x21 has bits 0 and 5 set and gives "ОСН, ПАТЕНТ".
    return bitTexts(static_cast<quint32>(taxes.toInt()), TAX_SYSTEMS).join(SEPARATOR);
}

QStringList regUsageNames(const quint32 &flags)
{
    return bitTexts(flags, REG_USAGES);
}

QString flagNumbers(const quint32 &flags)
{
    QStringList numbers;
    // Unlike bitTexts, this leaves out no set bit: 0x12 has bits 1 and 4 set and gives "2, 5".
    for (int bit = 0; bit < 32; ++bit) {
        if (flags & (1u << bit))
            numbers << QString::number(bit + 1);
    }
    return numbers.join(SEPARATOR);
}

QString paymentObjectName(ReceiptOperationType type)
{
    return codeText(static_cast<quint8>(type), PAYMENT_OBJECTS);
}

QString itemUnitName(ItemUnit unit)
{
    return codeText(static_cast<quint8>(unit), ITEM_UNITS);
}

QString labelCheckMark(quint32 checkLabelFlags)
{
    // The whole word is compared, not its single bits, so a combination that is not listed gives
    // no mark: 1 and 17 both give "[М-]", but 21 gives an empty text although 5 is listed.
    switch (checkLabelFlags) {
    case 1:
    case 5:
    case 7:
    case 17:
        return QStringLiteral("[М-]");
    case 0:
    case 3:
    case 16:
    case 19:
        return QStringLiteral("[М]");
    case 15:
        return QStringLiteral("[М+]");
    default:
        return QString();
    }
}

bool isValidItemUnit(ItemUnit unit)
{
    // Built once, on first use; the initialisation of a local static is thread-safe.
    static const QSet<quint8> validUnits = [] {
        QSet<quint8> units;
        for (const CodeText &entry : ITEM_UNITS)
            units.insert(entry.code);
        // Added by hand so that this unit is accepted whether or not ITEM_UNITS has a text for it.
        units.insert(static_cast<quint8>(ItemUnit::OtherUnit));
        return units;
    }();
    return validUnits.contains(static_cast<quint8>(unit));
}

bool isValidAgentFlag(ItemPayAgentFlag flag)
{
    // A single bit leaves 0 when ANDed with the value below it: 64 & 63 is 0 and passes, 3 & 2 is
    // 2 and fails. Zero would pass that test too, hence its own check.
    const quint8 value = static_cast<quint8>(flag);
    // One bit of the seven low ones.
    return value != 0 && value < 0x80 && (value & (value - 1)) == 0;
}

} // namespace fdf
