// BaseDoc's table of document classes and its display form.

#include "data/fdfconstants.h"
#include "docs/basedoc.h"
#include "docs/calcreportdoc.h"
#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "docs/fsclosedoc.h"
#include "docs/receiptdoc.h"
#include "docs/regdoc.h"
#include "docs/reregdoc.h"
#include "utils/fixnumber.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

const QString KEY_TYPE = QStringLiteral("type");

struct KeyCaption
{
    const char *key;
    const char *caption;
};

// Captions of the fields that the document classes add to BaseDoc's map; a key without one
// is shown under its own name.
const KeyCaption CAPTIONS[] = {
    {"address", QT_TRANSLATE_NOOP("BaseDoc", "Адрес расчетов")},
    {"cashier", QT_TRANSLATE_NOOP("BaseDoc", "Кассир")},
    {"cashierInn", QT_TRANSLATE_NOOP("BaseDoc", "ИНН кассира")},
    {"cycle", QT_TRANSLATE_NOOP("BaseDoc", "Смена")},
    {"ffd", QT_TRANSLATE_NOOP("BaseDoc", "Версия ФФД")},
    {"name", QT_TRANSLATE_NOOP("BaseDoc", "Наименование")},
    {"ownerInn", QT_TRANSLATE_NOOP("BaseDoc", "ИНН пользователя")},
    {"ownerName", QT_TRANSLATE_NOOP("BaseDoc", "Пользователь")},
    {"place", QT_TRANSLATE_NOOP("BaseDoc", "Место расчетов")},
    {"regNumber", QT_TRANSLATE_NOOP("BaseDoc", "Регистрационный номер ККТ")},
};

QString caption(const QString &key)
{
    for (const KeyCaption &entry : CAPTIONS) {
        if (key == QLatin1String(entry.key))
            return QCoreApplication::translate("BaseDoc", entry.caption);
    }
    return key.toHtmlEscaped();
}

QString row(const QString &name, const QString &html)
{
    return QStringLiteral("<tr><td valign=\"top\">%1</td><td>%2</td></tr>").arg(name, html);
}

QString valueHtml(const QVariant &value);

QString mapHtml(const QVariantMap &map)
{
    QStringList rows;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        rows << row(caption(it.key()), valueHtml(it.value()));
    return QStringLiteral("<table>") + rows.join(QString()) + QStringLiteral("</table>");
}

// Any value of a document's map as HTML: maps as tables, lists item by item, everything else
// as escaped text with its line feeds kept.
QString valueHtml(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        // Sums and quantities travel as {"rm", "value"}: shown as their decimal text.
        const QVariantMap map = value.toMap();
        if (map.size() == 2 && map.contains(QStringLiteral("rm"))
            && map.contains(QStringLiteral("value")))
            return FixNumber(map).toString().toHtmlEscaped();
        return mapHtml(map);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        for (const QVariant &item : value.toList())
            parts << valueHtml(item);
        return parts.join(QStringLiteral("<br>"));
    }
    default:
        return value.toString().toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    }
}

} // namespace

BaseDoc *BaseDoc::createDoc(int type, QObject *parent)
{
    switch (type) {
    case fdf::DocRegistration:
        return new RegDoc(parent);
    case fdf::DocCycleOpen:
        return new CycleOpenDoc(parent);
    case fdf::DocReceipt:
        return new ReceiptDoc(parent);
    case fdf::DocFosa:
        return new FosaDoc(parent);
    case fdf::DocCycleClose:
        return new CycleCloseDoc(parent);
    case fdf::DocFsClose:
        return new FsCloseDoc(parent);
    case fdf::DocReRegistration:
        return new ReRegDoc(parent);
    case fdf::DocCalcReport:
        return new CalcReportDoc(parent);
    case fdf::DocCorrection:
        return new CorrectionDoc(parent);
    case fdf::DocCorrectionFosa:
        return new CorrectionFosaDoc(parent);
    default:
        return nullptr;
    }
}

QSharedPointer<BaseDoc> BaseDoc::createDocFromMap(const QVariantMap &data, QObject *parent)
{
    bool ok = false;
    const int type = data.value(KEY_TYPE).toInt(&ok);
    if (!data.contains(KEY_TYPE) || !ok)
        return {};
    QSharedPointer<BaseDoc> doc(createDoc(type, parent));
    if (doc)
        doc->parseMap(data);
    return doc;
}

QList<QPair<QString, QString>> BaseDoc::htmlRows() const
{
    const QVariantMap own = toMap();
    const QVariantMap base = BaseDoc::toMap();
    QList<QPair<QString, QString>> rows;
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        if (!base.contains(it.key()))
            rows << qMakePair(caption(it.key()), valueHtml(it.value()));
    }
    return rows;
}

QString BaseDoc::toHtml() const
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("BaseDoc", text); };
    QStringList rows;
    rows << row(tr(QT_TRANSLATE_NOOP("BaseDoc", "Номер ФД")), QString::number(docNumber_))
         << row(tr(QT_TRANSLATE_NOOP("BaseDoc", "Дата и время")),
                dt_.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
         << row(tr(QT_TRANSLATE_NOOP("BaseDoc", "ФПД")), QString::number(fiscalCode_))
         << row(tr(QT_TRANSLATE_NOOP("BaseDoc", "Номер ФН")), fsNumber_.toHtmlEscaped());
    const QList<QPair<QString, QString>> own = htmlRows();
    for (const auto &entry : own)
        rows << row(entry.first, entry.second);
    return QStringLiteral("<h3>%1</h3>\n<table>\n%2\n</table>")
        .arg(typeName().toHtmlEscaped(), rows.join(QLatin1Char('\n')));
}
