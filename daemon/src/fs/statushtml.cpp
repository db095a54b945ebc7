/*
 * Supplies the HTML fragments from which storage status pages are put together. A renderer places
 * the rows between TABLE_HEAD and TABLE_END; statusRows returns bare rows without that frame.
 */
#include "fs/statushtml.h"

#include "data/fdfnames.h"
#include "fs/fsstatus.h"

namespace statushtml {

const QString STORAGE_TITLE = QStringLiteral("<p align=\"center\"><b>Состояние ФН</b></p>");
const QString SHIFT_TITLE = QStringLiteral("<p align=\"center\"><b>Состояние смены ФН</b></p>");
const QString TABLE_HEAD = QStringLiteral("<table align=\"center\" width=100%><tbody>");
const QString TABLE_END = QStringLiteral("</tbody></table><hr>");
const QString SPACER_ROW = QStringLiteral("<tr><td> </td><td align=\"right\"> </td></tr>");

QString row(const QString &caption, const QString &value)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the caption stays
    // plain text.
    return QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>").arg(caption, value);
}

QStringList statusRows(const FsStatus &status)
{
    QStringList html{row(QStringLiteral("Фаза:"), QString::number(status.phase()))};
    // The empty caption puts the warning text in the right column.
    for (const QString &warning : fdf::fsWarningNames(int(status.warnings())))
        html << row(QString(), warning);
    // Document number 0 means there is no last document, so the row is left out.
    if (status.lastFd() != 0)
        html << row(QStringLiteral("Посл. док:"),
                    QStringLiteral("%1 от %2")
                        .arg(QString::number(status.lastFd()),
                             status.lastDocDt().toString(QStringLiteral("dd.MM.yy hh:mm"))));
    return html;
}

} // namespace statushtml
