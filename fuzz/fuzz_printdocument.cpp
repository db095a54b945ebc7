// The printable document file reader: a file whose check file matches is parsed as JSON into
// blocks. The first byte decides whether the check file matches, or the backup copy is used.
#include "fuzzsupport.h"

#include "print/textprinterdocument.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    const QByteArray input = fuzz::bytes(data, size);
    const quint8 pick = fuzz::selector(input);
    const QByteArray content = fuzz::rest(input);
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex();

    TextPrinterDocument::removeFiles(path);
    const QString target = (pick & 2) ? path + QStringLiteral(".bak") : path;
    writeFile(target, content);
    writeFile(target + QStringLiteral(".sha1"), (pick & 1) ? content.left(40) : digest);

    TextPrinterDocument document;
    if (document.loadFromFile(path)) {
        document.textLines();
        document.estimatedLength();
        document.normalize();
        document.toUpper();
        document.toMap();
    }
    return 0;
}
