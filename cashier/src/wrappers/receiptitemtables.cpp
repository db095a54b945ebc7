#include "wrappers/receiptitemtables.h"

#include <QCoreApplication>

namespace {

// The item wrappers' texts are translated in the plain wrapper's context.
QString tr(const char *text)
{
    return QCoreApplication::translate("SimpleReceiptOperationWrapper", text);
}

struct CodeText
{
    int code;
    const char *text;
};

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

template<size_t N>
QString textOf(const CodeText (&table)[N], int code)
{
    for (const CodeText &row : table) {
        if (row.code == code)
            return row.text ? tr(row.text) : QString();
    }
    return QString();
}

template<size_t N>
QVariantList rowsOf(const CodeText (&table)[N])
{
    QVariantList rows;
    for (const CodeText &row : table)
        rows << ReceiptItemTables::choiceRow(row.code, tr(row.text));
    return rows;
}

} // namespace

QString opTypeName(int type)
{
    return textOf(OP_TYPE_TEXTS, type);
}

QVariantMap ReceiptItemTables::choiceRow(int code, const QString &name)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("name"), name}};
}

int ReceiptItemTables::rowOfCode(const QVariantList &rows, int code)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).toMap().value(QStringLiteral("code")).toInt() == code)
            return i;
    }
    return -1;
}

bool ReceiptItemTables::isKnownOpType(int type)
{
    return (type >= 1 && type <= 27) || (type >= 30 && type <= 33);
}

QVariantMap ReceiptItemTables::opTypeRow(int type)
{
    return choiceRow(type, opTypeName(type));
}

QVariantList ReceiptItemTables::vatRows()
{
    return rowsOf(VAT_TEXTS);
}

QVariantList ReceiptItemTables::payTypeRows()
{
    return rowsOf(PAY_TYPE_TEXTS);
}

const QList<int> &ReceiptItemTables::unitCodes()
{
    static const QList<int> codes = [] {
        QList<int> list;
        for (const CodeText &row : UNIT_TEXTS)
            list << row.code;
        return list;
    }();
    return codes;
}

const QSet<int> &ReceiptItemTables::unitCodeSet()
{
    static const QSet<int> codes(unitCodes().cbegin(), unitCodes().cend());
    return codes;
}

QString ReceiptItemTables::unitName(int code)
{
    return textOf(UNIT_TEXTS, code);
}

QVariantList ReceiptItemTables::unitRows(bool otherNamed)
{
    QVariantList rows;
    for (int code : unitCodes()) {
        QString name = unitName(code);
        if (name.isEmpty() && otherNamed)
            name = tr(QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "Другая"));
        rows << choiceRow(code, name);
    }
    return rows;
}

bool ReceiptItemTables::isAgentFlag(int flag)
{
    switch (flag) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    case 64:
        return true;
    default:
        return false;
    }
}

void ReceiptItemTables::setAgentData(SimpleReceiptOperation &op, const QVariantMap &map)
{
    op.setAgentFlag(fdf::ItemPayAgentFlag::NoAgent);
    op.setProviderInn(QString());
    op.setProviderData(std::nullopt);
    op.setAgentData(std::nullopt);
    if (map.isEmpty())
        return;
    const quint8 flag = quint8(map.value(QStringLiteral("agentFlag")).toInt());
    if (!isAgentFlag(flag))
        return;
    op.setAgentFlag(fdf::ItemPayAgentFlag(flag));
    op.setProviderInn(map.value(QStringLiteral("providerInn")).toString());
    op.setProviderData(ProviderData(map.value(QStringLiteral("providerData")).toMap()));
    if (flag > 8)
        return;
    op.setAgentData(AgentData(map.value(QStringLiteral("agentData")).toMap()));
}

QVariantMap ReceiptItemTables::agentDataMap(const SimpleReceiptOperation &op)
{
    const int flag = int(op.agentFlag());
    if (!isAgentFlag(flag))
        return QVariantMap();
    QVariantMap map;
    map.insert(QStringLiteral("agentFlag"), flag);
    map.insert(QStringLiteral("providerInn"), op.providerInn().trimmed());
    map.insert(QStringLiteral("providerData"), op.providerData().value_or(ProviderData()).toMap());
    if (flag < 9)
        map.insert(QStringLiteral("agentData"), op.agentData().value_or(AgentData()).toMap());
    return map;
}

QVariantList ReceiptItemTables::industryPropsList(const QList<IndustryProperty> &props)
{
    QVariantList list;
    for (const IndustryProperty &prop : props)
        list << prop.toMap();
    return list;
}

QList<IndustryProperty> ReceiptItemTables::industryPropsFromList(const QVariantList &props)
{
    QList<IndustryProperty> list;
    for (const QVariant &prop : props)
        list << IndustryProperty(prop.toMap());
    return list;
}
