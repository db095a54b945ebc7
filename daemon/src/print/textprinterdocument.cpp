#include "print/textprinterdocument.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString DIGEST_SUFFIX = QStringLiteral(".sha1");
const QString BACKUP_SUFFIX = QStringLiteral(".bak");
constexpr int DIGEST_HEX_LENGTH = 40;

// What flushes a written file to disk; tests put a failing one in its place.
TextPrinterDocument::SyncFunction syncFunction = &::fsync;

QByteArray sha1(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

// Best effort: makes the folder's entries (new, replaced or removed files) durable.
void syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the bytes into a new file beside the path and puts it in the path's place once it is
// on disk (QSaveFile syncs before it renames), so the path holds either the old or the new
// content. A device or anything else that is not a regular file is never replaced. A failed
// step is logged and gives false.
bool writeDurably(const QString &path, const QByteArray &bytes)
{
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile()) {
        qCritical().noquote() << "Can not write" << path + QLatin1Char(':') << "not a regular file";
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical().noquote() << "Can not open" << path << "for writing:" << file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        qCritical().noquote() << "Can not write" << path + QLatin1Char(':') << file.errorString();
        file.cancelWriting();
        return false;
    }
    // QSaveFile syncs on commit as well; the explicit sync lets a failing disk be seen (and
    // tested) before the new file takes the path's place.
    if (syncFunction(file.handle()) != 0) {
        qCritical().noquote() << "Can not flush" << path
                              << "to disk:" << QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCritical().noquote() << "Can not write" << path + QLatin1Char(':') << file.errorString();
        return false;
    }
    return true;
}

// The old check file goes first and the new one is written only once the data is committed, so a
// copy that was cut short never passes its check.
bool writePair(const QString &path, const QByteArray &json)
{
    QFile::remove(path + DIGEST_SUFFIX);
    if (!writeDurably(path, json))
        return false;
    if (!writeDurably(path + DIGEST_SUFFIX, sha1(json).toHex()))
        return false;
    syncFolderOf(path);
    return true;
}

// Reads the file when its check file holds the SHA-1 of its whole content.
bool checkedRead(const QString &path, QByteArray &content)
{
    if (!QFileInfo::exists(path)) {
        qWarning().noquote() << QFileInfo(path).absoluteFilePath()
                                    + QStringLiteral(" does not exists");
        return false;
    }
    QFile digestFile(path + DIGEST_SUFFIX);
    if (!digestFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray digest = QByteArray::fromHex(digestFile.read(DIGEST_HEX_LENGTH));
    digestFile.close();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    content = file.readAll();
    const bool readOk = file.error() == QFileDevice::NoError;
    file.close();
    return readOk && digest == sha1(content);
}
} // namespace

TextPrinterDocument::TextPrinterDocument(const DocumentBlocks &blocks)
    : blocks_(blocks)
{
    normalize();
}

TextPrinterDocument &TextPrinterDocument::operator=(const DocumentBlocks &blocks)
{
    setBlocks(blocks);
    return *this;
}

void TextPrinterDocument::append(const DocumentBlock &block)
{
    if (blocks_.isEmpty() || !blocks_.last().merge(block))
        blocks_.append(block);
}

void TextPrinterDocument::prepend(const DocumentBlock &block)
{
    DocumentBlock merged(block);
    if (!blocks_.isEmpty() && merged.merge(blocks_.first()))
        blocks_.first() = merged;
    else
        blocks_.prepend(block);
}

void TextPrinterDocument::normalize()
{
    const DocumentBlocks blocks = blocks_;
    blocks_.clear();
    for (const DocumentBlock &block : blocks)
        append(block);
}

QStringList TextPrinterDocument::textLines() const
{
    QStringList lines;
    for (const DocumentBlock &block : blocks_) {
        if (block.isValidText())
            lines += block.lines();
    }
    return lines;
}

int TextPrinterDocument::estimatedLength() const
{
    qint64 length = 0;
    for (const DocumentBlock &block : blocks_)
        length += block.textLength();
    // 1.2 times the text length, cut toward zero, in whole numbers to stay exact.
    return static_cast<int>(length * 12 / 10);
}

void TextPrinterDocument::toUpper()
{
    for (DocumentBlock &block : blocks_)
        block.toUpper();
}

void TextPrinterDocument::toLower()
{
    for (DocumentBlock &block : blocks_)
        block.toLower();
}

bool TextPrinterDocument::saveToFile(const QString &path) const
{
    if (path.isEmpty())
        return false;
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(toMap())).toJson(QJsonDocument::Compact);
    const bool mainOk = writePair(path, json);
    const bool backupOk = writePair(path + BACKUP_SUFFIX, json);
    return mainOk && backupOk;
}

bool TextPrinterDocument::loadFromFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    QByteArray content;
    if (!checkedRead(path, content) && !checkedRead(path + BACKUP_SUFFIX, content))
        return false;

    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(content, &error);
    const bool parsed = error.error == QJsonParseError::NoError;
    parseMap(parsed ? json.object().toVariantMap() : QVariantMap());
    if (!parsed) {
        qWarning().noquote() << "Can not parse printable document:" << error.error
                             << error.errorString();
        return false;
    }
    return true;
}

void TextPrinterDocument::setSyncFunction(SyncFunction sync)
{
    syncFunction = sync ? sync : &::fsync;
}

void TextPrinterDocument::removeFiles(const QString &path)
{
    // An empty path would name ".sha1", ".bak" and ".bak.sha1" in the working folder.
    if (path.isEmpty())
        return;
    for (const QString &name :
         {path, path + DIGEST_SUFFIX, path + BACKUP_SUFFIX, path + BACKUP_SUFFIX + DIGEST_SUFFIX})
        QFile::remove(name);
    syncFolderOf(path);
}
