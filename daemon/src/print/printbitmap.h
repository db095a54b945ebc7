#ifndef PRINTBITMAP_H
#define PRINTBITMAP_H

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// A one-bit-per-dot image for the receipt printer. Rows run from top to bottom, each padded to
// the row alignment (in dots) that the caller passes to the constructor and to every dot
// operation; the most significant bit of a byte is the leftmost dot, a set bit a black dot.
class PrintBitmap
{
public:
    PrintBitmap();
    // A cleared bitmap; an alignment below 1 counts as 8.
    PrintBitmap(int width, int height, int alignment);
    explicit PrintBitmap(const QVariantMap &map);
    PrintBitmap(const PrintBitmap &other) = default;
    PrintBitmap(PrintBitmap &&other) noexcept = default;
    PrintBitmap &operator=(const PrintBitmap &other) = default;
    PrintBitmap &operator=(PrintBitmap &&other) noexcept = default;
    ~PrintBitmap() = default;

    bool operator==(const PrintBitmap &other) const;
    bool operator!=(const PrintBitmap &other) const { return !(*this == other); }

    int width() const { return width_; }
    void setWidth(int width) { width_ = width; }
    int height() const { return height_; }
    void setHeight(int height) { height_ = height; }
    QByteArray data() const { return data_; }
    void setData(const QByteArray &data) { data_ = data; }
    QString fileName() const { return fileName_; }
    void setFileName(const QString &fileName) { fileName_ = fileName; }

    bool isValid() const;

    // Bytes per row for the given alignment.
    int stride(int alignment) const;

    bool pixel(int x, int y, int alignment) const;
    // Returns whether the dot is set afterwards; a dot outside the bitmap is left alone (false).
    bool setPixel(int x, int y, bool on, int alignment);
    QByteArray row(int y, int alignment) const;

    QVariantMap toMap() const;
    void parseMap(const QVariantMap &map);

private:
    // Index of the byte that holds the dot, or -1 when the dot lies outside the bitmap or its data.
    qsizetype byteIndex(int x, int y, int alignment) const;

    int width_ = 0;
    int height_ = 0;
    QByteArray data_;
    QString fileName_;
};

#endif // PRINTBITMAP_H
