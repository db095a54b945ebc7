/*
 * Holds one printable block and converts blocks to and from variant maps. type_ decides which of
 * the other fields count: the lines for text and codes, the bitmap for images, barcodeType_ for
 * barcodes. The isValid functions test type and content together, and toMap() uses them to choose
 * what to write, while parseMap() goes by the type alone. DocumentBlocks wraps the block maps in a
 * list, in order.
 */
#include "print/documentblock.h"

namespace {
// toMap() and parseMap() share these keys; renaming one makes maps written earlier unreadable for
// that field.
const QString KeyType = QStringLiteral("type");
const QString KeyFormat = QStringLiteral("format");
const QString KeyText = QStringLiteral("txt");
const QString KeyImage = QStringLiteral("img");
const QString KeyBarcode = QStringLiteral("bar");
const QString KeyBarcodeType = QStringLiteral("bt");
const QString KeyQrCode = QStringLiteral("qr");
const QString KeyBlocks = QStringLiteral("blocks");
const QString LineFeed = QStringLiteral("\n");
} // namespace

DocumentBlock::DocumentBlock() = default;

DocumentBlock::DocumentBlock(const PrintFormat &format)
    : format_(format)
{}

DocumentBlock::DocumentBlock(const QStringList &lines, const PrintFormat &format)
    : lines_(lines),
      format_(format)
{}

DocumentBlock::DocumentBlock(const QString &line, const PrintFormat &format)
    : lines_{line},
      format_(format)
{}

DocumentBlock::DocumentBlock(const QVariantMap &map)
{
    parseMap(map);
}

DocumentBlock DocumentBlock::emptyLine()
{
    // The list holds one empty string rather than nothing, so the block counts as valid text
    // although its textLength() is 0.
    return DocumentBlock(QString(), PrintFormat());
}

bool DocumentBlock::operator==(const DocumentBlock &other) const
{
    return type_ == other.type_ && barcodeType_ == other.barcodeType_ && lines_ == other.lines_
           && format_ == other.format_ && bitmap_ == other.bitmap_;
}

void DocumentBlock::setBarcodeType(const int &barcodeType)
{
    // -1 leaves type_ alone: a barcode block stays one but is no longer valid.
    barcodeType_ = barcodeType;
    if (barcodeType != -1)
        type_ = Barcode;
}

void DocumentBlock::setCode(const QByteArray &code, int type)
{
    // Replaces all earlier lines. Base64 is plain ASCII, so going through Latin-1 loses nothing:
    // the bytes "A1" are kept as "QTE=".
    lines_ = QStringList{QString::fromLatin1(code.toBase64())};
    type_ = type;
}

void DocumentBlock::setBarcodeData(const QByteArray &code)
{
    setCode(code, Barcode);
}

void DocumentBlock::setBarcodeData(const QByteArray &code, int barcodeType)
{
    setCode(code, Barcode);
    barcodeType_ = barcodeType;
}

void DocumentBlock::setQrCodeData(const QByteArray &code)
{
    setCode(code, QrCode);
}

// Undoes setCode(). The block's type is not checked, so callers must know that the line holds
// base64.
QByteArray DocumentBlock::firstLineBytes() const
{
    if (lines_.isEmpty())
        return QByteArray();
    return QByteArray::fromBase64(lines_.first().toLatin1());
}

QByteArray DocumentBlock::barcodeData() const
{
    return firstLineBytes();
}

QByteArray DocumentBlock::qrCodeData() const
{
    return firstLineBytes();
}

bool DocumentBlock::isValidText() const
{
    return type_ == Text && hasLines();
}

bool DocumentBlock::isValidImage() const
{
    return type_ == Image && bitmap_.isValid();
}

bool DocumentBlock::isValidBarcode() const
{
    return type_ == Barcode && hasLines() && barcodeType_ != -1;
}

bool DocumentBlock::isValidQrCode() const
{
    return type_ == QrCode && hasLines();
}

bool DocumentBlock::isTextOrImage() const
{
    return isValidImage() || isValidText();
}

// Counts UTF-16 units without the breaks between lines: "ab" and "c" give 3.
int DocumentBlock::textLength() const
{
    if (type_ != Text)
        return 0;
    int length = 0;
    for (const QString &line : lines_)
        length += line.size();
    return length;
}

bool DocumentBlock::merge(const DocumentBlock &b)
{
    if (!isValidText() || !b.isValidText() || format_ != b.format_)
        return false;
    lines_ += b.lines_;
    return true;
}

// Codes are left alone because base64 is case-sensitive; changing case would change the encoded
// bytes.
void DocumentBlock::toUpper()
{
    if (type_ != Text)
        return;
    for (QString &line : lines_)
        line = line.toUpper();
}

void DocumentBlock::toLower()
{
    if (type_ != Text)
        return;
    for (QString &line : lines_)
        line = line.toLower();
}

// Type and format are written in every case, the content only if the block is valid for its type.
// The format word goes out as decimal text, which toInt() converts back.
QVariantMap DocumentBlock::toMap() const
{
    QVariantMap map;
    map.insert(KeyType, type_);
    map.insert(KeyFormat, QString::number(format_.value()));
    if (isValidText())
        map.insert(KeyText, lines_.join(LineFeed));
    else if (isValidImage())
        map.insert(KeyImage, bitmap_.toMap());
    else if (isValidBarcode()) {
        map.insert(KeyBarcode, lines_.first());
        map.insert(KeyBarcodeType, barcodeType_);
    } else if (isValidQrCode())
        map.insert(KeyQrCode, lines_.first());
    return map;
}

void DocumentBlock::parseMap(const QVariantMap &map)
{
    // A map without a type gives 0, which is Text. The other fields are reset below so that
    // nothing of an earlier content survives.
    type_ = map.value(KeyType).toInt();
    barcodeType_ = -1;
    lines_.clear();
    // The stored width is not read back: the word constructor puts in the default width.
    format_ = PrintFormat(map.value(KeyFormat).toInt());
    bitmap_ = PrintBitmap();
    switch (type_) {
    case Text:
        // split() keeps empty parts: "a\n\nb" gives three lines, and a missing text gives one
        // empty line. A line that itself held a line feed comes back as two.
        lines_ = map.value(KeyText).toString().split(LineFeed);
        break;
    case Image:
        bitmap_.parseMap(map.value(KeyImage).toMap());
        break;
    case Barcode:
        barcodeType_ = map.value(KeyBarcodeType).toInt();
        lines_ = QStringList{map.value(KeyBarcode).toString()};
        break;
    case QrCode:
        lines_ = QStringList{map.value(KeyQrCode).toString()};
        break;
    // An unknown type number is kept, but without content, and none of the isValid functions
    // accepts it.
    default:
        break;
    }
}

QVariantMap DocumentBlocks::toMap() const
{
    QVariantList blocks;
    blocks.reserve(size());
    // Invalid blocks are written as well, so the number and order of entries match the list.
    for (const DocumentBlock &block : *this)
        blocks.append(block.toMap());
    return QVariantMap{{KeyBlocks, blocks}};
}

void DocumentBlocks::parseMap(const QVariantMap &map)
{
    clear();
    const QVariantList blocks = map.value(KeyBlocks).toList();
    // An entry that is not a map converts to an empty one and becomes a text block with one empty
    // line.
    for (const QVariant &block : blocks)
        append(DocumentBlock(block.toMap()));
}
