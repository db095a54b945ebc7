/*
 * Collects the parts of a document page and joins them into HTML on request. The typed add methods
 * turn their value into text and all end in addTextRow, the one place where a row is escaped, laid
 * out or dropped for being blank. Rows and sections are kept in separate lists, each in the order
 * of the calls, so a row added after a section still lands in the table above it. Nothing is
 * joined before toHtml, which leaves both lists unchanged and can be called again.
 */
#include "docs/dochtml.h"

#include "utils/fixnumber.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// Indexed by DocHtml::Caption.
const char *const CAPTIONS[] = {
    QT_TRANSLATE_NOOP("DocHtml", "ФД №"),
    QT_TRANSLATE_NOOP("DocHtml", "Дата"),
    QT_TRANSLATE_NOOP("DocHtml", "ФП"),
    QT_TRANSLATE_NOOP("DocHtml", "ФН №"),
    QT_TRANSLATE_NOOP("DocHtml", "Пользователь"),
    QT_TRANSLATE_NOOP("DocHtml", "ИНН"),
    QT_TRANSLATE_NOOP("DocHtml", "Адрес"),
    QT_TRANSLATE_NOOP("DocHtml", "Место"),
    QT_TRANSLATE_NOOP("DocHtml", "РН ККТ"),
    QT_TRANSLATE_NOOP("DocHtml", "Смена"),
    QT_TRANSLATE_NOOP("DocHtml", "Кассир"),
    QT_TRANSLATE_NOOP("DocHtml", "ИНН кассира"),
    QT_TRANSLATE_NOOP("DocHtml", "Версия ККТ"),
    QT_TRANSLATE_NOOP("DocHtml", "Доп. реквизит"),
    QT_TRANSLATE_NOOP("DocHtml", "СНО"),
    QT_TRANSLATE_NOOP("DocHtml", "Режимы"),
    QT_TRANSLATE_NOOP("DocHtml", "Условия"),
    QT_TRANSLATE_NOOP("DocHtml", "ОФД"),
    QT_TRANSLATE_NOOP("DocHtml", "ИНН ОФД"),
    QT_TRANSLATE_NOOP("DocHtml", "Сайт ФНС"),
    QT_TRANSLATE_NOOP("DocHtml", "Эл. почта"),
    QT_TRANSLATE_NOOP("DocHtml", "Автомат"),
    QT_TRANSLATE_NOOP("DocHtml", "Причины"),
    QT_TRANSLATE_NOOP("DocHtml", "Внимание"),
    QT_TRANSLATE_NOOP("DocHtml", "От ОФД"),
    QT_TRANSLATE_NOOP("DocHtml", "Документов"),
    QT_TRANSLATE_NOOP("DocHtml", "Чеков"),
    QT_TRANSLATE_NOOP("DocHtml", "Не передано"),
    QT_TRANSLATE_NOOP("DocHtml", "Первый ФД"),
    QT_TRANSLATE_NOOP("DocHtml", "Не передан с"),
    QT_TRANSLATE_NOOP("DocHtml", "Уведомлений"),
    QT_TRANSLATE_NOOP("DocHtml", "Некорр. КМ"),
    QT_TRANSLATE_NOOP("DocHtml", "Некорр. увед."),
    QT_TRANSLATE_NOOP("DocHtml", "Автономно"),
    QT_TRANSLATE_NOOP("DocHtml", "Чек №"),
    QT_TRANSLATE_NOOP("DocHtml", "Расчет"),
    QT_TRANSLATE_NOOP("DocHtml", "СНО"),
    QT_TRANSLATE_NOOP("DocHtml", "Итог"),
    QT_TRANSLATE_NOOP("DocHtml", "Наличными"),
    QT_TRANSLATE_NOOP("DocHtml", "Безналичными"),
    QT_TRANSLATE_NOOP("DocHtml", "Авансом"),
    QT_TRANSLATE_NOOP("DocHtml", "Кредитом"),
    QT_TRANSLATE_NOOP("DocHtml", "Иной оплатой"),
    QT_TRANSLATE_NOOP("DocHtml", "Сдача"),
    QT_TRANSLATE_NOOP("DocHtml", "Покупателю"),
    QT_TRANSLATE_NOOP("DocHtml", "Отправитель"),
    QT_TRANSLATE_NOOP("DocHtml", "Покупатель"),
    QT_TRANSLATE_NOOP("DocHtml", "ИНН покуп."),
    QT_TRANSLATE_NOOP("DocHtml", "Реквизит"),
    QT_TRANSLATE_NOOP("DocHtml", "Опер. рекв."),
    QT_TRANSLATE_NOOP("DocHtml", "Коррекция"),
    QT_TRANSLATE_NOOP("DocHtml", "Основание от"),
    QT_TRANSLATE_NOOP("DocHtml", "Предписание"),
};
// The array takes its length from its entries, so a missing or extra caption stops the build here.
// Two swapped captions do not: a new one must go at the same position in the enum and in the
// array.
static_assert(sizeof(CAPTIONS) / sizeof(CAPTIONS[0]) == DocHtml::CaptionCount,
              "one caption for each DocHtml::Caption");

// The context must be the one the strings are marked with above; under another name the lookup
// finds no translation and gives back the source text.
QString tr(const char *text)
{
    return QCoreApplication::translate("DocHtml", text);
}

} // namespace

DocHtml::DocHtml(const QString &title)
    : title_(title)
{}

QString DocHtml::caption(Caption caption)
{
    // The value is used directly as an index, so it has to be a real caption below CaptionCount.
    return tr(CAPTIONS[caption]);
}

void DocHtml::addText(Caption caption, const QString &text)
{
    addTextRow(DocHtml::caption(caption), text);
}

// Escaping comes before the replacements, because the other way round the entity and the line
// break put in here would be escaped too and show up as text. Both texts go into a single arg
// call, which fills its markers in one pass, so a "%2" inside a caption is left alone.
void DocHtml::addTextRow(const QString &caption, const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    // A caption never breaks; the value column takes what is left and wraps at spaces.
    rows_ << QStringLiteral("<tr><td valign=\"top\" nowrap>%1</td><td valign=\"top\">%2</td></tr>")
                 .arg(caption.toHtmlEscaped().replace(QLatin1Char(' '), QLatin1String("&nbsp;")),
                      text.trimmed().toHtmlEscaped().replace(QLatin1Char('\n'),
                                                             QLatin1String("<br>")));
}

// A 0 is printed as "0"; addCount is the variant for values that mean nothing at 0.
void DocHtml::addNumber(Caption caption, quint64 number)
{
    addText(caption, QString::number(number));
}

void DocHtml::addCount(Caption caption, quint64 count)
{
    if (count != 0)
        addNumber(caption, count);
}

void DocHtml::addMoney(Caption caption, const FixNumber &sum)
{
    addMoneyRow(DocHtml::caption(caption), sum);
}

void DocHtml::addMoneyRow(const QString &caption, const FixNumber &sum)
{
    addTextRow(caption, money(sum));
}

void DocHtml::addDateTime(Caption caption, const QDateTime &dt)
{
    // With no AM/PM in the format, hh runs from 00 to 23.
    if (dt.isValid())
        addText(caption, dt.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
}

void DocHtml::addDate(Caption caption, const QDate &date)
{
    if (date.isValid())
        addText(caption, date.toString(QStringLiteral("dd.MM.yyyy")));
}

void DocHtml::addWords(Caption caption, const QStringList &words)
{
    // addTextRow turns each newline into a line break, and an empty list joins to an empty text,
    // which it drops.
    addText(caption, words.join(QLatin1Char('\n')));
}

void DocHtml::addFlag(Caption caption, bool set)
{
    if (set)
        addText(caption, tr(QT_TRANSLATE_NOOP("DocHtml", "Да")));
}

// Nothing is escaped here: the caller must already have escaped any document text inside the HTML.
void DocHtml::addSection(const QString &html)
{
    if (!html.isEmpty())
        sections_ << html;
}

QString DocHtml::toHtml() const
{
    // The title is escaped only now, and the table is written even when it has no rows.
    QStringList lines;
    lines << QStringLiteral("<h3 align=\"center\">%1</h3>").arg(title_.toHtmlEscaped())
          << QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">") << rows_
          << QStringLiteral("</table>") << sections_;
    return lines.join(QLatin1Char('\n'));
}

QString DocHtml::money(const FixNumber &sum)
{
    return sum.toString();
}

QString DocHtml::quantity(const FixNumber &quantity)
{
    QString text = quantity.toString();
    // Zeros are cut only if the text holds the default locale's decimal point, so a whole "100"
    // keeps its zeros.
    const QChar point = QLocale().decimalPoint().at(0);
    if (text.contains(point)) {
        // "2.500" becomes "2.5"; "1.000" shrinks to "1." and then loses the point as well.
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}
