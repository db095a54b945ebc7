#ifndef STATUSHTML_H
#define STATUSHTML_H

#include <QString>
#include <QStringList>

class FsStatus;

// The lines the storage status renderers share: titles, table frame and rows.
namespace statushtml {

extern const QString STORAGE_TITLE;
extern const QString SHIFT_TITLE;
extern const QString TABLE_HEAD;
extern const QString TABLE_END;
extern const QString SPACER_ROW;

// One row: the caption left, the value right; both inserted as they are.
QString row(const QString &caption, const QString &value);
// The phase, one bare row per warning text and, for a last document, its number and time.
QStringList statusRows(const FsStatus &status);

} // namespace statushtml

#endif // STATUSHTML_H
