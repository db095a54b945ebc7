/*
 * Builds print blocks from markup in one pass over the tag tree. parse() has the tree read and
 * visits its nodes in document order: text nodes add to a shared buffer, and tags change the state
 * that later text or the next flush takes on. Opening an alignment, column, barcode, QR code or
 * image tag flushes the buffer first, because alignment and block type apply to a whole flush,
 * whereas font and style are recorded for each character. Two byte tracks beside the buffer hold
 * these, so text and tracks must grow and empty together. Text left at the end becomes the last
 * blocks.
 */
#include "print/bbcode/bbcodeparser.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <utility>
#include <vector>

#include "print/bbcode/barcodenames.h"
#include "print/bbcode/bbdocument.h"
#include "print/bbcode/bbtext.h"
#include "print/printformat.h"

namespace {
const QString TAG_CENTER = QStringLiteral("center");
const QString TAG_LEFT = QStringLiteral("left");
const QString TAG_RIGHT = QStringLiteral("right");
const QString TAG_BOLD = QStringLiteral("b");
const QString TAG_ITALIC = QStringLiteral("i");
const QString TAG_UNDERLINE = QStringLiteral("u");
const QString TAG_SIZE = QStringLiteral("size");
const QString TAG_RULE = QStringLiteral("hr");
const QString TAG_IMAGE = QStringLiteral("img");
const QString TAG_COLUMN = QStringLiteral("column");
const QString TAG_BARCODE = QStringLiteral("barcode");
const QString TAG_QRCODE = QStringLiteral("qrcode");
const QString TAG_FIELD = QStringLiteral("field");

const QString KEY_SIZE = QStringLiteral("size");
const QString KEY_RULE = QStringLiteral("hr");
const QString KEY_WIDTH = QStringLiteral("width");
const QString KEY_ALIGN = QStringLiteral("align");
const QString KEY_ZEROFILL = QStringLiteral("zerofill");
const QString KEY_NAME = QStringLiteral("name");
const QString KEY_BCTYPE = QStringLiteral("bctype");

// Bits of style_, set by an opening tag and cleared by its closing tag. Nesting is not counted:
// after [b][b] the first [/b] already ends bold.
constexpr quint8 STYLE_BOLD = 1;
constexpr quint8 STYLE_ITALIC = 2;
constexpr quint8 STYLE_UNDERLINE = 8;

// The printer's dot width; wider images are scaled down to it.
constexpr int MAX_IMAGE_WIDTH = 384;
// Bitmap rows are padded to whole 32-dot words.
constexpr int IMAGE_ROW_ALIGNMENT = 32;

const QChar LINE_FEED = QLatin1Char('\n');
// Ends each padded field or column piece; textToBlocks drops one at the end of a line.
const QChar TAB = QLatin1Char('\t');
const QChar RULE_DEFAULT = QLatin1Char('_');

// Names and values of the tree are compared trimmed and in lower case.
QString normalized(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
        .trimmed()
        .toLower();
}

int alignmentOf(const QString &value)
{
    if (value == TAG_CENTER)
        return BbCodeParser::AlignCenter;
    if (value == TAG_RIGHT)
        return BbCodeParser::AlignRight;
    // Unknown values fall back to left as well.
    return BbCodeParser::AlignLeft;
}

// An unsigned decimal number kept to its low 8 bits; 0 when the text is not one.
quint8 lowByte(const QString &value)
{
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok, 10);
    // Larger numbers wrap instead of stopping at 255: "300" gives 44 (300 - 256).
    return ok ? static_cast<quint8>(number & 0xFF) : 0;
}

// One leading line break that the text of a new run starts with.
int leadingBreakLength(const QString &text)
{
    // The result counts the blanks before the break too, and only the first break: "\n\nA" gives
    // 1, so one empty line remains.
    if (text.startsWith(QLatin1String("\n")))
        return 1;
    if (text.startsWith(QLatin1String(" \n")) || text.startsWith(QLatin1String("\t\n")))
        return 2;
    if (text.startsWith(QLatin1String("  \n")))
        return 3;
    return 0;
}
} // namespace

BbCodeParser::BbCodeParser(QObject *parent)
    : QObject(parent)
{}

BbCodeParser::~BbCodeParser() = default;

void BbCodeParser::parse(const QString &text)
{
    blocks_.clear();
    {
        const bbcpp::BBDocumentPtr document = bbcpp::BBDocument::create();
        document->read(text.toUtf8().toStdString());
        parseChildren(*document);
    }
    // Without this check, markup that leaves no text would still get an empty line, because
    // textToBlocks never returns an empty list.
    if (!text_.isEmpty())
        appendRemainingText();
    alignment_ = AlignLeft;
}

TextPrinterDocument BbCodeParser::document() const
{
    return TextPrinterDocument(blocks_);
}

void BbCodeParser::parseChildren(const bbcpp::BBNode &root)
{
    // A pre-order walk with a stack of its own: each node, then its children, then its next
    // sibling, however deep the tree.
    std::vector<std::pair<const bbcpp::BBNode *, std::size_t>> path{{&root, 0}};
    while (!path.empty()) {
        const bbcpp::BBNode *node = path.back().first;
        const std::size_t index = path.back().second;
        if (index >= node->getChildren().size()) {
            path.pop_back();
            continue;
        }
        // Advance the index before the child is pushed: the push makes the child the last entry
        // and may move the vector's storage. The child reference stays good because it points into
        // the node's own list, not into path.
        ++path.back().second;
        const bbcpp::BBNodePtr &child = node->getChildren()[index];
        visit(child);
        path.emplace_back(child.get(), 0);
    }
}

void BbCodeParser::visit(const bbcpp::BBNodePtr &child)
{
    switch (child->getNodeType()) {
    case bbcpp::BBNode::Text:
        addText(bbcpp::BBNode::downCast<bbcpp::BBText>(child)->text());
        break;
    case bbcpp::BBNode::Element: {
        const auto element = bbcpp::BBNode::downCast<bbcpp::BBElement>(child);
        switch (element->getElementType()) {
        case bbcpp::BBElement::Opening:
            openElement(element);
            break;
        case bbcpp::BBElement::Parameters:
            processParams(element);
            break;
        case bbcpp::BBElement::Closing:
            closeElement(element);
            break;
        case bbcpp::BBElement::Valued:
            qWarning().noquote() << "Unsupported valued element"
                                 << normalized(element->getNodeName());
            break;
        }
        break;
    }
    case bbcpp::BBNode::Document:
        break;
    }
}

void BbCodeParser::openElement(bbcpp::BBElementPtr element)
{
    const QString name = normalized(element->getNodeName());
    if (name == TAG_CENTER || name == TAG_LEFT || name == TAG_RIGHT) {
        // Flush before the change, since textToBlocks gives all gathered text the alignment in
        // force at that moment.
        flushText(false);
        alignment_ = alignmentOf(name);
    } else if (name == TAG_BOLD) {
        style_ |= STYLE_BOLD;
    } else if (name == TAG_ITALIC) {
        style_ |= STYLE_ITALIC;
    } else if (name == TAG_UNDERLINE) {
        style_ |= STYLE_UNDERLINE;
    } else if (name == TAG_SIZE) {
        qWarning().noquote() << "Print markup: [size] is not an opening tag, use [size=...]";
    } else if (name == TAG_RULE) {
        // Only chooses the character; the closing tag is what adds the rule.
        ruleChar_ = RULE_DEFAULT;
    } else if (name == TAG_IMAGE) {
        flushText(false);
        // An empty bitmap marks the tag as open. loadImage works only while image_ is set, and the
        // closing tag tells from the size whether a picture was loaded.
        image_ = PrintBitmap();
    } else if (name == TAG_COLUMN) {
        flushText(false);
        column_ = ColumnSettings();
    } else if (name == TAG_BARCODE) {
        // The earlier text has to leave under the old block type, so the flush comes before the
        // type changes. Code128 then stands unless a bctype parameter replaces it.
        flushText(false);
        blockType_ = DocumentBlock::Barcode;
        barcodeType_ = BarcodeNames::Code128;
    } else if (name == TAG_QRCODE) {
        flushText(false);
        blockType_ = DocumentBlock::QrCode;
        barcodeType_ = BarcodeNames::None;
    } else if (name == TAG_FIELD) {
        // Unlike a column, a field does not flush, so it stays on the line of the text before it.
        field_ = FieldSettings();
    } else {
        qWarning().noquote() << "Print markup: unknown tag" << name;
    }
}

void BbCodeParser::closeElement(bbcpp::BBElementPtr element)
{
    const QString name = normalized(element->getNodeName());
    if (name == TAG_CENTER || name == TAG_LEFT || name == TAG_RIGHT) {
        flushText(false);
        // Goes back to left, not to an enclosing alignment: in [center][right]A[/right]B[/center],
        // B is set left.
        alignment_ = AlignLeft;
    } else if (name == TAG_BOLD) {
        style_ &= ~STYLE_BOLD;
    } else if (name == TAG_ITALIC) {
        style_ &= ~STYLE_ITALIC;
    } else if (name == TAG_UNDERLINE) {
        style_ &= ~STYLE_UNDERLINE;
    } else if (name == TAG_SIZE) {
        // Likewise returns to font 0, whatever size was in force before the tag.
        font_ = 0;
    } else if (name == TAG_RULE) {
        // The rule goes in at once; text gathered before it is flushed later, after it.
        PrintFormat format;
        format.setFlags(PrintFormat::AlignCenter);
        // With the default length this is 32 characters. value_or covers a closing tag that had no
        // opening one.
        blocks_.append(
            DocumentBlock(QString(ruleLength_, ruleChar_.value_or(RULE_DEFAULT)), format));
        ruleChar_.reset();
    } else if (name == TAG_IMAGE) {
        if (image_) {
            if (image_->width() >= 1 && image_->height() >= 1) {
                PrintFormat format;
                format.setFlags(PrintFormat::AlignCenter);
                DocumentBlock block(format);
                block.setType(DocumentBlock::Image);
                block.setBitmap(*image_);
                blocks_.append(block);
                // Text between the tags is dropped once the picture is there.
                clearText();
            } else {
                // No image: the text between the tags prints instead, or one empty line.
                appendRemainingText();
            }
        }
        image_.reset();
    } else if (name == TAG_COLUMN) {
        flushText(false);
        column_.reset();
    } else if (name == TAG_BARCODE || name == TAG_QRCODE) {
        // Must run before the two resets below, because flushText reads the block and barcode type
        // to turn the text into a code.
        flushText(true);
        blockType_ = DocumentBlock::Text;
        barcodeType_ = BarcodeNames::None;
    } else if (name == TAG_FIELD) {
        field_.reset();
    } else {
        qWarning().noquote() << "Print markup: unknown closing tag" << name;
    }
}

void BbCodeParser::processParams(bbcpp::BBElementPtr element)
{
    // The keys alone decide what happens; the element's own name is not looked at. Settings change
    // the parser's state, so they hold for text that follows, not for text already gathered.
    for (const auto &[rawKey, rawValue] : element->getParameters()) {
        const QString key = normalized(rawKey);
        const QString value = normalized(rawValue);
        if (key == KEY_SIZE) {
            // An unknown size leaves the font as it is.
            if (value == QLatin1String("small"))
                font_ = 0;
            else if (value == QLatin1String("normal"))
                font_ = 1;
            else if (value == QLatin1String("middle"))
                font_ = 2;
            else if (value == QLatin1String("large"))
                font_ = 3;
        } else if (key == KEY_RULE) {
            if (value == QLatin1String("dashed"))
                ruleChar_ = QLatin1Char('-');
            else if (value == QLatin1String("dotted"))
                ruleChar_ = QLatin1Char('.');
            else
                ruleChar_ = RULE_DEFAULT;
        } else if (key == KEY_WIDTH) {
            // An open field takes the width before an open column does; with neither open the
            // value is ignored. The same order holds for align.
            if (field_)
                field_->width = lowByte(value);
            else if (column_)
                column_->width = lowByte(value);
        } else if (key == KEY_ALIGN) {
            if (field_)
                field_->alignment = alignmentOf(value);
            else if (column_)
                column_->alignment = alignmentOf(value);
        } else if (key == KEY_ZEROFILL) {
            if (field_)
                field_->zeroFill = lowByte(value);
        } else if (key == KEY_NAME) {
            if (image_)
                loadImage(value);
        } else if (key == KEY_BCTYPE) {
            // An unknown name gives None, which flushText turns into Code128 for a barcode block.
            barcodeType_ = BarcodeNames::typeOf(value);
        } else {
            qWarning().noquote() << "Print markup: unknown parameter" << key << "=" << value;
        }
    }
}

QString BbCodeParser::pad(const QString &text, int width, int alignment)
{
    // Text that is already wide enough is returned whole, never cut. When centred, an odd
    // remainder goes to the right: 4 characters in width 7 get 1 space before and 2 after.
    const int missing = width - static_cast<int>(text.size());
    if (missing <= 0)
        return text;
    switch (alignment) {
    case AlignCenter:
        return QString(missing / 2, QLatin1Char(' ')) + text
               + QString(missing - missing / 2, QLatin1Char(' '));
    case AlignRight:
        return QString(missing, QLatin1Char(' ')) + text;
    default:
        return text + QString(missing, QLatin1Char(' '));
    }
}

void BbCodeParser::addText(const std::string &bytes)
{
    QString text = QString::fromUtf8(bytes.c_str());
    // Pairs go first; otherwise "\r\n" would turn into two line feeds.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), LINE_FEED);

    if (field_) {
        // Any zeroFill other than 0 switches filling on, while the length comes from the field
        // width: "42" in width 6 gives "000042". Text that is not a number prints as zeros.
        if (field_->zeroFill != 0) {
            bool ok = false;
            const qlonglong number = text.toLongLong(&ok, 10);
            text = QStringLiteral("%1").arg(ok ? number : 0, field_->width, 10, QLatin1Char('0'));
        }
        // The field is padded as one piece, even if it holds line breaks; a column below pads
        // every line separately.
        text = pad(text, field_->width, field_->alignment);
        // The tab ends the padded piece; it keeps a space from being put after the field.
        if (!text.endsWith(LINE_FEED))
            text += TAB;
    }
    // Runs after the field step, so a tab added there counts towards the column width.
    if (column_) {
        QStringList parts = text.split(LINE_FEED);
        for (QString &part : parts)
            part = pad(part, column_->width, column_->alignment) + TAB;
        text = parts.join(LINE_FEED);
    }

    if (text_.isEmpty()) {
        // A break right after a flush, as behind a closing [/center], would otherwise print as an
        // extra empty line.
        text.remove(0, leadingBreakLength(text));
    } else if (!text_.back().isSpace() && !text.isEmpty() && !text.front().isSpace()) {
        // Runs that touch (text around a style tag) are words of their own.
        text.prepend(QLatin1Char(' '));
    }

    // The tracks get one byte per QString character, since textToBlocks looks them up by text
    // position. Any edit of the text therefore has to come before this point.
    text_ += text;
    fontTrack_.append(text.size(), static_cast<char>(font_));
    styleTrack_.append(text.size(), static_cast<char>(style_));
}

int BbCodeParser::alignmentFlag() const
{
    switch (alignment_) {
    case AlignCenter:
        return PrintFormat::AlignCenter;
    case AlignRight:
        return PrintFormat::AlignRight;
    default:
        return PrintFormat::AlignLeft;
    }
}

DocumentBlocks BbCodeParser::textToBlocks() const
{
    DocumentBlocks result;
    qsizetype start = 0;
    // A line feed at the very end opens no further line: "A\n" gives one line, "A\n\n" gives "A"
    // and an empty one.
    while (start < text_.size()) {
        qsizetype end = text_.indexOf(LINE_FEED, start);
        if (end < 0)
            end = text_.size();
        QString line = text_.mid(start, end - start);

        PrintFormat format;
        int flags = alignmentFlag();
        // The first character decides for the whole line: "[b]Sum[/b] 5" prints all bold, while a
        // bold word further in has no effect. An empty line takes only the alignment.
        if (!line.isEmpty()) {
            format.setFont(static_cast<quint8>(fontTrack_.at(start)));
            const quint8 style = static_cast<quint8>(styleTrack_.at(start));
            if (style & STYLE_BOLD)
                flags |= PrintFormat::Bold;
            if (style & STYLE_ITALIC)
                flags |= PrintFormat::Italic;
        }
        format.setFlags(flags);
        if (line.endsWith(TAB))
            line.chop(1);

        if (!result.isEmpty() && result.last().format() == format)
            result.last().appendLine(line);
        else
            result.append(DocumentBlock(line, format));
        start = end + 1;
    }
    // Happens only when no text was gathered. The result thus holds at least one block, which lets
    // flushText and appendRemainingText use last().
    if (result.isEmpty())
        result.append(DocumentBlock::emptyLine());
    return result;
}

void BbCodeParser::flushText(bool blankLineAfter)
{
    // With no text, nothing is added, not even the blank line asked for.
    if (text_.isEmpty())
        return;
    blocks_.append(textToBlocks());
    if (blockType_ == DocumentBlock::Barcode && barcodeType_ == BarcodeNames::None)
        barcodeType_ = BarcodeNames::Code128;
    // Lines of differing format make several blocks; only the last one takes the type, yet its
    // code data is the whole gathered text, line breaks included. The data must be set before
    // clearText empties it.
    DocumentBlock &last = blocks_.last();
    last.setBarcodeType(barcodeType_);
    last.setType(blockType_);
    if (blockType_ == DocumentBlock::Barcode)
        last.setBarcodeData(text_.toUtf8());
    else if (blockType_ == DocumentBlock::QrCode)
        last.setQrCodeData(text_.toUtf8());
    clearText();
    if (blankLineAfter)
        blocks_.append(DocumentBlock::emptyLine());
}

void BbCodeParser::appendRemainingText()
{
    // Unlike flushText, this adds an empty line when no text is gathered; a closing image tag
    // without a picture relies on that.
    blocks_.append(textToBlocks());
    DocumentBlock &last = blocks_.last();
    last.setType(blockType_);
    last.setBarcodeType(barcodeType_);
    clearText();
}

void BbCodeParser::clearText()
{
    // All three go together, or later positions would point at the wrong font and style.
    text_.clear();
    fontTrack_.clear();
    styleTrack_.clear();
}

QString BbCodeParser::findImageFile(const QString &name) const
{
    // The name comes from a client's print job: it may only pick a file of the folder itself,
    // never a symbolic link, which could lead out of it.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return QString();
    const QDir folder(imagesPath_.isEmpty() ? QDir::currentPath() : imagesPath_);
    // The name arrives in lower case, but QDir matches name filters without regard to case by
    // default. Sorting by name fixes the choice: for "logo", "logo.bmp" comes before "logo2.bmp".
    const QStringList files = folder.entryList(QStringList{name + QLatin1Char('*')},
                                               QDir::Files | QDir::NoSymLinks, QDir::Name);
    if (files.isEmpty())
        return QString();
    return folder.absoluteFilePath(files.first());
}

void BbCodeParser::loadImage(const QString &name)
{
    if (!image_)
        return;
    // Each early return from here on leaves image_ as it was, so a failed load lets the closing
    // tag fall back to the text.
    const QString path = findImageFile(name);
    if (path.isEmpty())
        return;
    QImage image;
    if (!image.load(path))
        return;
    image = image.convertToFormat(QImage::Format_Mono);
    // The height follows in proportion: 768 by 200 becomes 384 by 100.
    if (image.width() > MAX_IMAGE_WIDTH)
        image = image.scaledToWidth(MAX_IMAGE_WIDTH, Qt::SmoothTransformation);

    PrintBitmap bitmap(image.width(), image.height(), IMAGE_ROW_ALIGNMENT);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Smooth scaling can bring in greys; only pure black becomes a dot.
            if (qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0)
                bitmap.setPixel(x, y, true, IMAGE_ROW_ALIGNMENT);
        }
    }
    bitmap.setFileName(QFileInfo(path).absoluteFilePath());
    image_ = bitmap;
}
