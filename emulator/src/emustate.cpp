/*
 * Keeps the emulator's remembered state as a JSON file and packs part of it into the storage
 * status reply. On reading, load parses the file and passes its object to fromJson, which reads
 * every member through one reader and checks that reader for an error only at the end. On writing,
 * save stores what toJson builds, so a member survives a restart only if both toJson and fromJson
 * handle it. The archive and the storage convert their own nested objects.
 */
#include "emustate.h"
#include "emujsonreader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

namespace {

// The names are shared by fromJson and toJson. Renaming one makes the value in existing state
// files look absent, so it falls back to its default without an error.
const char KEY_PHASE[] = "phase";
const char KEY_SERIAL[] = "serial";
const char KEY_LAST_DOCUMENT[] = "lastDocument";
const char KEY_LAST_DOCUMENT_DT[] = "lastDocumentDt";
const char KEY_CYCLE_OPEN[] = "cycleOpen";
const char KEY_CURRENT_DOCUMENT[] = "currentDocument";
const char KEY_WARNINGS[] = "warnings";
const char KEY_ARCHIVE[] = "archive";
const char KEY_STORAGE[] = "storage";
const char KEY_CASHIERS[] = "cashiers";
const char KEY_MODEL[] = "model";
const char KEY_DRAWER[] = "drawer";
const char KEY_CLOCK_OFFSET[] = "clockOffset";
const char KEY_CYCLE_OPEN_TIME[] = "cycleOpenTime";
const char KEY_CYCLE_CLOSE_TIME[] = "cycleCloseTime";
const int SERIAL_SIZE = 16;

} // namespace

EmuState EmuState::load(const QString &path, QString *error)
{
    // No path or no file is a normal first start: the defaults come back and error stays
    // untouched.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return EmuState();
    // Doubles as the failure flag: fromJson leaves it empty on success, and any text in it leads
    // to the message at the end.
    QString detail;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        detail = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            // Where a person finds it in an editor.
            const QByteArray before = bytes.left(parseError.offset);
            // Both numbers count from 1. On the first line lastIndexOf gives -1, so an error at
            // offset 5 is column 5 + 1 = 6. Columns count bytes, so a character of several UTF-8
            // bytes moves the column by more than one.
            detail = QStringLiteral("not JSON at line %1, column %2: %3")
                         .arg(before.count('\n') + 1)
                         .arg(before.size() - before.lastIndexOf('\n'))
                         .arg(parseError.errorString());
        } else if (!doc.isObject()) {
            detail = QStringLiteral("not a JSON object");
        } else {
            EmuState state = fromJson(doc.object(), &detail);
            if (detail.isEmpty())
                return state;
        }
    }
    // Both texts go in through a single arg call, so a path that itself contains %2 is not
    // expanded.
    if (error)
        *error =
            QStringLiteral("the state file %1 is no state of the emulator (%2)").arg(path, detail);
    return EmuState();
}

EmuState EmuState::fromJson(const QJsonObject &o, QString *error)
{
    EmuState state;
    if (o.isEmpty())
        return state;
    const EmuJsonReader r(o);
    // Phase and serial pass their present values as the fallback because their defaults are not
    // zero or empty.
    state.phase = r.number(KEY_PHASE, state.phase);
    state.serial = r.text(KEY_SERIAL, state.serial);
    state.lastDocument = r.number<quint32>(KEY_LAST_DOCUMENT);
    // A text that is no ISO date gives an invalid date-time rather than an error; toJson writes
    // that back as an empty text.
    state.lastDocumentDt = QDateTime::fromString(r.text(KEY_LAST_DOCUMENT_DT), Qt::ISODate);
    state.cycleOpen = r.flag(KEY_CYCLE_OPEN);
    state.currentDocument = r.number<quint8>(KEY_CURRENT_DOCUMENT);
    state.warnings = r.number<quint8>(KEY_WARNINGS);
    state.archive = EmuArchive::fromJson(r.object(KEY_ARCHIVE));
    state.storage.fromJson(r.object(KEY_STORAGE));
    state.cashiers = r.bytesByNumber<int>(KEY_CASHIERS);
    state.model = r.bytes(KEY_MODEL);
    state.drawer = r.bytes(KEY_DRAWER);
    state.clockOffset = r.number<qint64>(KEY_CLOCK_OFFSET);
    state.cycleOpenTime = r.number<quint32>(KEY_CYCLE_OPEN_TIME);
    state.cycleCloseTime = r.number<quint32>(KEY_CYCLE_CLOSE_TIME);
    // One check covers all the reads above. After an error the half-filled state is dropped, so
    // the caller gets either the whole file or the plain defaults.
    if (r.ok())
        return state;
    if (error)
        *error = r.error();
    return EmuState();
}

QJsonObject EmuState::toJson() const
{
    QJsonObject o;
    o.insert(KEY_PHASE, int(phase));
    o.insert(KEY_SERIAL, serial);
    // Through double because it holds every 32-bit number exactly, while an int would turn values
    // above 2147483647 negative.
    o.insert(KEY_LAST_DOCUMENT, double(lastDocument));
    o.insert(KEY_LAST_DOCUMENT_DT,
             lastDocumentDt.isValid() ? lastDocumentDt.toString(Qt::ISODate) : QString());
    o.insert(KEY_CYCLE_OPEN, cycleOpen);
    o.insert(KEY_CURRENT_DOCUMENT, int(currentDocument));
    o.insert(KEY_WARNINGS, int(warnings));
    o.insert(KEY_ARCHIVE, archive.toJson());
    o.insert(KEY_STORAGE, storage.toJson());
    // This table and the members after it are written only when they differ from empty or zero,
    // which is what an absent key reads back as.
    if (!cashiers.isEmpty()) {
        QJsonObject table;
        for (auto it = cashiers.cbegin(); it != cashiers.cend(); ++it)
            table.insert(QString::number(it.key()), QString::fromLatin1(it.value().toHex()));
        o.insert(KEY_CASHIERS, table);
    }
    if (!model.isEmpty())
        o.insert(KEY_MODEL, QString::fromLatin1(model.toHex()));
    if (!drawer.isEmpty())
        o.insert(KEY_DRAWER, QString::fromLatin1(drawer.toHex()));
    if (clockOffset != 0)
        o.insert(KEY_CLOCK_OFFSET, clockOffset); // an integer: a double rounds it beyond 2^53
    if (cycleOpenTime != 0)
        o.insert(KEY_CYCLE_OPEN_TIME, double(cycleOpenTime));
    if (cycleCloseTime != 0)
        o.insert(KEY_CYCLE_CLOSE_TIME, double(cycleCloseTime));
    return o;
}

bool EmuState::save(const QString &path) const
{
    // Without a path nothing is written, and false tells the caller that the state was not kept.
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(toJson()).toJson());
    // The result of write needs no check of its own: QSaveFile remembers a failed write, and
    // commit then returns false and leaves the previous file in place.
    return file.commit();
}

EmuState EmuState::archiveFixture(const EmuRegistrationData &reg, const QDateTime &now)
{
    EmuState state;
    EmuArchive::makeFixture(state, reg, now);
    return state;
}

// The layout is fixed: five single bytes, five of date and time, 16 of serial number and four of
// document number, 30 in all. Each part must keep its width, or the parts after it move.
QByteArray EmuState::statusReply() const
{
    QByteArray out;
    out.append(char(phase));
    out.append(char(currentDocument));
    out.append(char(archive.openRecords.isEmpty() ? 0 : 1));
    out.append(char(cycleOpen ? 1 : 0));
    out.append(char(warnings));
    // The year travels as one byte counted from 2000, so 2025 is sent as 25. An invalid date, or
    // one up to the year 2000, becomes five zeros to keep the length.
    if (lastDocumentDt.isValid() && lastDocumentDt.date().year() > 2000) {
        const QDate d = lastDocumentDt.date();
        const QTime t = lastDocumentDt.time();
        out.append(char(d.year() - 2000));
        out.append(char(d.month()));
        out.append(char(d.day()));
        out.append(char(t.hour()));
        out.append(char(t.minute()));
    } else {
        out.append(QByteArray(5, '\0'));
    }
    // Cutting comes first so that the padding count cannot go below zero; a serial of 10
    // characters gets 6 spaces.
    QByteArray serialBytes = serial.toLatin1().left(SERIAL_SIZE);
    serialBytes.append(QByteArray(SERIAL_SIZE - serialBytes.size(), ' '));
    out.append(serialBytes);
    // Lowest byte first: document 258 (0x102) goes out as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.append(char((lastDocument >> (8 * i)) & 0xFF));
    return out;
}
