#include "print/textprinterdocument.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString DigestSuffix = QStringLiteral(".sha1");
const QString BackupSuffix = QStringLiteral(".bak");
constexpr int DigestHexLength = 40;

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

// Writes the bytes into the file (truncating it) and flushes them to disk. Every step is
// checked: a failed open, write, flush, sync or close is logged and gives false.
bool writeDurably(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCritical().noquote() << "Can not open" << path << "for writing:" << file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        qCritical().noquote() << "Can not write" << path + QLatin1Char(':') << file.errorString();
        file.close();
        return false;
    }
    if (syncFunction(file.handle()) != 0) {
        qCritical().noquote() << "Can not flush" << path
                              << "to disk:" << QString::fromLocal8Bit(std::strerror(errno));
        file.close();
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        qCritical().noquote() << "Can not close" << path + QLatin1Char(':') << file.errorString();
        return false;
    }
    return true;
}

// The old check file goes first and the new one is written only once the data is on disk, so a
// copy that was cut short never passes its check.
bool writePair(const QString &path, const QByteArray &json)
{
    QFile::remove(path + DigestSuffix);
    if (!writeDurably(path, json))
        return false;
    if (!writeDurably(path + DigestSuffix, sha1(json).toHex()))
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
    QFile digestFile(path + DigestSuffix);
    if (!digestFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray digest = QByteArray::fromHex(digestFile.read(DigestHexLength));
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
    const bool backupOk = writePair(path + BackupSuffix, json);
    return mainOk && backupOk;
}

bool TextPrinterDocument::loadFromFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    QByteArray content;
    if (!checkedRead(path, content) && !checkedRead(path + BackupSuffix, content))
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
         {path, path + DigestSuffix, path + BackupSuffix, path + BackupSuffix + DigestSuffix})
        QFile::remove(name);
    syncFolderOf(path);
}
