#include "emustate.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const char KEY_PHASE[] = "phase";
const char KEY_SERIAL[] = "serial";
const char KEY_LAST_DOCUMENT[] = "lastDocument";
const char KEY_LAST_DOCUMENT_DT[] = "lastDocumentDt";
const char KEY_CYCLE_OPEN[] = "cycleOpen";
const char KEY_CURRENT_DOCUMENT[] = "currentDocument";
const char KEY_WARNINGS[] = "warnings";
const char KEY_ARCHIVE[] = "archive";
const char KEY_STORAGE[] = "storage";
const int SERIAL_SIZE = 16;

} // namespace

EmuState EmuState::load(const QString &path)
{
    EmuState state;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return state;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    if (o.isEmpty())
        return state;
    state.phase = quint8(o.value(KEY_PHASE).toInt(state.phase));
    state.serial = o.value(KEY_SERIAL).toString(state.serial);
    state.lastDocument = quint32(o.value(KEY_LAST_DOCUMENT).toDouble(0));
    state.lastDocumentDt =
        QDateTime::fromString(o.value(KEY_LAST_DOCUMENT_DT).toString(), Qt::ISODate);
    state.cycleOpen = o.value(KEY_CYCLE_OPEN).toBool(false);
    state.currentDocument = quint8(o.value(KEY_CURRENT_DOCUMENT).toInt(0));
    state.warnings = quint8(o.value(KEY_WARNINGS).toInt(0));
    state.archive = EmuArchive::fromJson(o.value(KEY_ARCHIVE).toObject());
    state.storage.fromJson(o.value(KEY_STORAGE).toObject());
    return state;
}

bool EmuState::save(const QString &path) const
{
    if (path.isEmpty())
        return false;
    QJsonObject o;
    o.insert(KEY_PHASE, int(phase));
    o.insert(KEY_SERIAL, serial);
    o.insert(KEY_LAST_DOCUMENT, double(lastDocument));
    o.insert(KEY_LAST_DOCUMENT_DT,
             lastDocumentDt.isValid() ? lastDocumentDt.toString(Qt::ISODate) : QString());
    o.insert(KEY_CYCLE_OPEN, cycleOpen);
    o.insert(KEY_CURRENT_DOCUMENT, int(currentDocument));
    o.insert(KEY_WARNINGS, int(warnings));
    o.insert(KEY_ARCHIVE, archive.toJson());
    o.insert(KEY_STORAGE, storage.toJson());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(o).toJson());
    return file.commit();
}

EmuState EmuState::archiveFixture(const EmuRegistrationData &reg, const QDateTime &now)
{
    EmuState state;
    EmuArchive::makeFixture(state, reg, now);
    return state;
}

QByteArray EmuState::statusReply() const
{
    QByteArray out;
    out.append(char(phase));
    out.append(char(currentDocument));
    out.append(char(archive.openRecords.isEmpty() ? 0 : 1));
    out.append(char(cycleOpen ? 1 : 0));
    out.append(char(warnings));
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
    QByteArray serialBytes = serial.toLatin1().left(SERIAL_SIZE);
    serialBytes.append(QByteArray(SERIAL_SIZE - serialBytes.size(), ' '));
    out.append(serialBytes);
    for (int i = 0; i < 4; ++i)
        out.append(char((lastDocument >> (8 * i)) & 0xFF));
    return out;
}
