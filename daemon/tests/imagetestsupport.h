#ifndef IMAGETESTSUPPORT_H
#define IMAGETESTSUPPORT_H

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

// Pictures and files for the tests of the images folder.
namespace imagetest {

// A real PNG picture in black of the given width, padded after its end to size bytes.
inline QByteArray pngBytes(int size, int width = 8)
{
    QImage image(width, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    buffer.close();
    for (int i = 0; bytes.size() < size; ++i)
        bytes.append(char(i * 7 + 3));
    return bytes;
}

// The whole file; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

} // namespace imagetest

#endif // IMAGETESTSUPPORT_H
