#ifndef DOCUMENTBLOCK_H
#define DOCUMENTBLOCK_H

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include "print/printbitmap.h"
#include "print/printformat.h"

// One print block: a run of text lines sharing one format, an image, a barcode or a QR code.
// Barcode and QR blocks keep their code's bytes as base64 text in their only line.
class DocumentBlock
{
public:
    enum EType {
        Text = 0,
        Image = 1,
        Barcode = 2,
        QrCode = 3,
    };

    DocumentBlock();
    explicit DocumentBlock(const PrintFormat &format);
    DocumentBlock(const QStringList &lines, const PrintFormat &format);
    DocumentBlock(const QString &line, const PrintFormat &format);
    explicit DocumentBlock(const QVariantMap &map);
    DocumentBlock(const DocumentBlock &other) = default;
    DocumentBlock(DocumentBlock &&other) noexcept = default;
    DocumentBlock &operator=(const DocumentBlock &other) = default;
    DocumentBlock &operator=(DocumentBlock &&other) noexcept = default;
    ~DocumentBlock() = default;

    // A text block of one empty line in a new format.
    static DocumentBlock emptyLine();

    bool operator==(const DocumentBlock &other) const;
    bool operator!=(const DocumentBlock &other) const { return !(*this == other); }

    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    int barcodeType() const { return barcodeType_; }
    // Any type other than -1 also makes this a barcode block.
    void setBarcodeType(const int &barcodeType);
    QStringList lines() const { return lines_; }
    void setLines(const QStringList &lines) { lines_ = lines; }
    void appendLine(const QString &line) { lines_.append(line); }
    PrintBitmap bitmap() const { return bitmap_; }
    void setBitmap(const PrintBitmap &bitmap) { bitmap_ = bitmap; }
    PrintFormat format() const { return format_; }
    void setFormat(const PrintFormat &format) { format_ = format; }

    // The barcode type is left as it is.
    void setBarcodeData(const QByteArray &code);
    void setBarcodeData(const QByteArray &code, int barcodeType);
    void setQrCodeData(const QByteArray &code);
    QByteArray barcodeData() const;
    QByteArray qrCodeData() const;

    bool hasLines() const { return !lines_.isEmpty(); }
    bool isValidText() const;
    bool isValidImage() const;
    bool isValidBarcode() const;
    bool isValidQrCode() const;
    bool isTextOrImage() const;
    int textLength() const;

    // Takes in b when both are text blocks with lines and their format words are equal in every
    // bit: b's lines follow this block's lines. Returns whether b was taken in.
    bool merge(const DocumentBlock &b);

    void toUpper();
    void toLower();

    QVariantMap toMap() const;
    void parseMap(const QVariantMap &map);

private:
    void setCode(const QByteArray &code, int type);
    QByteArray firstLineBytes() const;

    int type_ = Text;
    int barcodeType_ = -1;
    QStringList lines_;
    PrintBitmap bitmap_;
    PrintFormat format_;
};

// The blocks of a document in print order. Appending adds at the end and merges nothing.
class DocumentBlocks : public QList<DocumentBlock>
{
public:
    DocumentBlocks() = default;
    DocumentBlocks(const QList<DocumentBlock> &blocks)
        : QList<DocumentBlock>(blocks)
    {}
    DocumentBlocks(std::initializer_list<DocumentBlock> blocks)
        : QList<DocumentBlock>(blocks)
    {}

    // {"blocks": [block map, ...]}
    QVariantMap toMap() const;
    // Empties the list, then appends one block per entry of "blocks", as it is.
    void parseMap(const QVariantMap &map);
};

#endif // DOCUMENTBLOCK_H
