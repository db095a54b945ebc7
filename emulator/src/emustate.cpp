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
const char KEY_CASHIERS[] = "cashiers";
const char KEY_MODEL[] = "model";
const char KEY_DRAWER[] = "drawer";
const char KEY_CLOCK_OFFSET[] = "clockOffset";
const char KEY_CYCLE_OPEN_TIME[] = "cycleOpenTime";
const char KEY_CYCLE_CLOSE_TIME[] = "cycleCloseTime";
const int SERIAL_SIZE = 16;

} // namespace

EmuState EmuState::load(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return EmuState();
    return fromJson(QJsonDocument::fromJson(file.readAll()).object());
}

EmuState EmuState::fromJson(const QJsonObject &o)
{
    EmuState state;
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
    const QJsonObject cashiers = o.value(KEY_CASHIERS).toObject();
    for (auto it = cashiers.constBegin(); it != cashiers.constEnd(); ++it) {
        bool ok = false;
        const int number = it.key().toInt(&ok);
        if (ok)
            state.cashiers.insert(number, QByteArray::fromHex(it.value().toString().toLatin1()));
    }
    state.model = QByteArray::fromHex(o.value(KEY_MODEL).toString().toLatin1());
    state.drawer = QByteArray::fromHex(o.value(KEY_DRAWER).toString().toLatin1());
    state.clockOffset = qint64(o.value(KEY_CLOCK_OFFSET).toDouble(0));
    state.cycleOpenTime = quint32(o.value(KEY_CYCLE_OPEN_TIME).toDouble(0));
    state.cycleCloseTime = quint32(o.value(KEY_CYCLE_CLOSE_TIME).toDouble(0));
    return state;
}

QJsonObject EmuState::toJson() const
{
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
        o.insert(KEY_CLOCK_OFFSET, double(clockOffset));
    if (cycleOpenTime != 0)
        o.insert(KEY_CYCLE_OPEN_TIME, double(cycleOpenTime));
    if (cycleCloseTime != 0)
        o.insert(KEY_CYCLE_CLOSE_TIME, double(cycleCloseTime));
    return o;
}

bool EmuState::save(const QString &path) const
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(toJson()).toJson());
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
