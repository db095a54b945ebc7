/*
 * Stores a monochrome image as packed rows and reads or changes single dots. Dot access goes
 * through byteIndex(), which uses strideFor() to find the row. The alignment is not stored, so
 * callers must pass the same one each time or rows are looked up at the wrong offset.
 */
#include "print/printbitmap.h"

namespace {
const QString KeyWidth = QStringLiteral("w");
const QString KeyHeight = QStringLiteral("h");
const QString KeyData = QStringLiteral("data");
const QString KeyFileName = QStringLiteral("fn");

// Row alignment in whole bytes: below 1 counts as 8 dots, and an alignment that is not a
// multiple of 8 is rounded up to one, so that a row always holds all of its dots.
int alignmentBytes(int alignment)
{
    if (alignment < 1)
        alignment = 8;
    return (alignment + 7) / 8;
}

qsizetype strideFor(int width, int alignment)
{
    if (width <= 0)
        return 0;
    const qsizetype bytes = alignmentBytes(alignment);
    const qsizetype dots = bytes * 8;
    // Rounds up to whole alignment units: 20 dots at alignment 16 take (20 + 15) / 16 = 2 units of
    // 2 bytes, so 4; at alignment 8 they take 3.
    return (width + dots - 1) / dots * bytes;
}
} // namespace

PrintBitmap::PrintBitmap() = default;

PrintBitmap::PrintBitmap(int width, int height, int alignment)
    : width_(width),
      height_(height)
{
    if (height > 0)
        data_ = QByteArray(strideFor(width, alignment) * height, '\0');
}

PrintBitmap::PrintBitmap(const QVariantMap &map)
{
    parseMap(map);
}

bool PrintBitmap::operator==(const PrintBitmap &other) const
{
    return width_ == other.width_ && height_ == other.height_ && data_ == other.data_
           && fileName_ == other.fileName_;
}

bool PrintBitmap::isValid() const
{
    // The product is taken in 64 bits so that large sizes do not overflow. Row padding is not
    // counted here, as the alignment is unknown.
    return width_ >= 1 && height_ >= 1
           && static_cast<qint64>(width_) * height_ / 8 <= static_cast<qint64>(data_.size());
}

int PrintBitmap::stride(int alignment) const
{
    return static_cast<int>(strideFor(width_, alignment));
}

qsizetype PrintBitmap::byteIndex(int x, int y, int alignment) const
{
    if (x < 0 || x >= width_ || y < 0 || y >= height_)
        return -1;
    const qsizetype index = strideFor(width_, alignment) * y + x / 8;
    // Size and data can be set separately, so the data may end before the last row does.
    return index < data_.size() ? index : -1;
}

bool PrintBitmap::pixel(int x, int y, int alignment) const
{
    const qsizetype index = byteIndex(x, y, alignment);
    if (index < 0)
        return false;
    // For x = 10 the byte is the row's second and the mask is 0x80 >> 2 = 0x20.
    return static_cast<quint8>(data_.at(index)) & (0x80u >> (x % 8));
}

bool PrintBitmap::setPixel(int x, int y, bool on, int alignment)
{
    const qsizetype index = byteIndex(x, y, alignment);
    if (index < 0)
        return false;
    const quint8 bit = 0x80u >> (x % 8);
    quint8 byte = static_cast<quint8>(data_.at(index));
    byte = on ? (byte | bit) : (byte & ~bit);
    data_[index] = static_cast<char>(byte);
    return on;
}

QByteArray PrintBitmap::row(int y, int alignment) const
{
    if (y < 0 || y >= height_)
        return QByteArray();
    const qsizetype stride = strideFor(width_, alignment);
    // mid() stops at the end of the data, so a row can come out shorter than the stride, or empty.
    return data_.mid(stride * y, stride);
}

QVariantMap PrintBitmap::toMap() const
{
    QVariantMap map;
    map.insert(KeyWidth, width_);
    map.insert(KeyHeight, height_);
    map.insert(KeyData, QString::fromLatin1(data_.toBase64()));
    // A blank file name is left out and reads back as empty.
    if (!fileName_.trimmed().isEmpty())
        map.insert(KeyFileName, fileName_);
    return map;
}

// Missing entries become 0 or empty, and size and data are not compared; isValid() does that
// afterwards.
void PrintBitmap::parseMap(const QVariantMap &map)
{
    width_ = map.value(KeyWidth).toInt();
    height_ = map.value(KeyHeight).toInt();
    data_ = QByteArray::fromBase64(map.value(KeyData).toString().toLatin1());
    fileName_.clear();
    if (map.contains(KeyFileName))
        fileName_ = map.value(KeyFileName).toString();
}
