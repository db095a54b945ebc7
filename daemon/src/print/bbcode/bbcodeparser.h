#ifndef BBCODEPARSER_H
#define BBCODEPARSER_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

#include "print/bbcode/bbelement.h"
#include "print/bbcode/bbnode.h"
#include "print/documentblock.h"
#include "print/printbitmap.h"
#include "print/textprinterdocument.h"

// Turns a print job written in the BBCode-style markup into print blocks: text lines with their
// format (alignment, font, bold, italic), horizontal rules, images, barcodes and QR codes, and
// text padded into fields and columns. Parsing never fails: what is not a well-formed tag is
// printed as text, unknown tags and parameters are logged and skipped.
//
// A parser serves one text. A second parse() starts with no blocks and left alignment but keeps
// the rest of the state (font, style, field, column, rule, image, block and barcode type).
class BbCodeParser : public QObject
{
    Q_OBJECT
public:
    enum EAlignment {
        AlignLeft = 0,
        AlignCenter = 1,
        AlignRight = 2,
    };

    explicit BbCodeParser(QObject *parent = nullptr);
    ~BbCodeParser() override;

    // The folder searched for images; empty means the process's current folder.
    QString imagesPath() const { return imagesPath_; }
    void setImagesPath(const QString &path) { imagesPath_ = path; }
    quint8 ruleLength() const { return ruleLength_; }
    void setRuleLength(quint8 length) { ruleLength_ = length; }

    // Replaces the blocks by those of the text.
    void parse(const QString &text);
    // The blocks as built.
    DocumentBlocks blocks() const { return blocks_; }
    // The blocks with neighbouring text blocks of equal format merged.
    TextPrinterDocument document() const;

    // Steps of parse(), open for callers that look at one of them on its own.
    // Turns the gathered text into blocks; blankLineAfter adds a block of one empty line.
    void flushText(bool blankLineAfter);
    // The gathered text as blocks, one per run of lines with equal format; the text stays.
    DocumentBlocks textToBlocks() const;
    // While an image tag is open: the first file of the images folder whose name starts with
    // the name becomes the image. Names that reach outside the folder find nothing.
    void loadImage(const QString &name);

private:
    struct FieldSettings
    {
        quint8 width = 1;
        int alignment = AlignLeft;
        quint8 zeroFill = 0;
    };
    struct ColumnSettings
    {
        quint8 width = 1;
        int alignment = AlignLeft;
    };

    void parseChildren(const bbcpp::BBNode &root);
    void visit(const bbcpp::BBNodePtr &child);
    void openElement(bbcpp::BBElementPtr element);
    void processParams(bbcpp::BBElementPtr element);
    void closeElement(bbcpp::BBElementPtr element);
    void addText(const std::string &bytes);
    // Appends the blocks of the gathered text, gives the last one the block and barcode type
    // and clears the text.
    void appendRemainingText();
    void clearText();
    QString findImageFile(const QString &name) const;

    int alignmentFlag() const;
    static QString pad(const QString &text, int width, int alignment);

    std::optional<FieldSettings> field_;
    std::optional<ColumnSettings> column_;
    std::optional<QChar> ruleChar_;
    std::optional<PrintBitmap> image_;
    QString text_;
    QByteArray fontTrack_;
    QByteArray styleTrack_;
    quint8 ruleLength_ = 32;
    quint8 font_ = 0;
    quint8 style_ = 0;
    int alignment_ = AlignLeft;
    int blockType_ = DocumentBlock::Text;
    int barcodeType_ = -1;
    DocumentBlocks blocks_;
    QString imagesPath_;
};

#endif // BBCODEPARSER_H
