/*
 * Tests the BBCode reader at two levels: the node tree that BBDocument builds from markup, and the
 * print blocks that BbCodeParser makes from the same markup. Both sides are turned into plain
 * text, by flatten() for trees and dumpBlocks() for blocks, so that a data row can hold its whole
 * expected result as a string or list. The image tests write small PNG files into a temporary
 * folder shared by the test object and remove them before they end, because later rows and tests
 * look up the same names. The default print width is set again before each test, since it is
 * global and shows in the expected dumps.
 */
#include <QtTest>

#include <sstream>

#include "print/bbcode/bbcodeparser.h"
#include "print/bbcode/bbdebug.h"
#include "print/bbcode/bbdocument.h"
#include "print/bbcode/bbelement.h"
#include "print/bbcode/bbtext.h"
#include "print/printformat.h"
#include "tests/testsupport.h"

using namespace bbcpp;
using testsupport::dumpBlocks;

namespace {
// The tree in pre-order: "O:name" opening, "C:name" closing, "P:name{k=v,...}" parameters,
// "T:text" text.
void flatten(const BBNode &node, QStringList &out)
{
    // The node passed in is not recorded, only what lies below it, so a document with no children
    // gives an empty list.
    for (const BBNodePtr &child : node.getChildren()) {
        const QString name = QString::fromStdString(child->getNodeName());
        if (child->getNodeType() == BBNode::Text) {
            // A text node returns its text as its node name, which is why the row "[b]x" can
            // expect "T:x".
            out << QStringLiteral("T:") + name;
        } else {
            const auto element = BBNode::downCast<BBElement>(child);
            switch (element->getElementType()) {
            case BBElement::Opening:
                out << QStringLiteral("O:") + name;
                break;
            case BBElement::Closing:
                out << QStringLiteral("C:") + name;
                break;
            case BBElement::Parameters: {
                QStringList pairs;
                // Nothing is sorted here. The pairs come out in the order of the parameter
                // container, and the row "[a b=2 a=1]" relies on that being key order.
                for (const auto &[key, value] : element->getParameters())
                    pairs << QString::fromStdString(key) + QLatin1Char('=')
                                 + QString::fromStdString(value);
                // The two-argument arg() fills both places in one pass, so a "%1" inside a value
                // would stay as it is.
                out << QStringLiteral("P:%1{%2}").arg(name, pairs.join(QLatin1Char(',')));
                break;
            }
            case BBElement::Valued:
                out << QStringLiteral("V:") + name;
                break;
            }
        }
        // The call is made for each kind of node, not only opening tags: a parameters node can
        // hold the text and tags that follow it, as in "[size=large]y".
        flatten(*child, out);
    }
}

// Reads markup into a new document and returns its flattened form. The strings are converted on
// the way, so the result stays valid after the document is released on return.
QStringList readTree(const QString &text)
{
    const BBDocumentPtr document = BBDocument::create();
    document->read(text.toStdString());
    QStringList out;
    flatten(*document, out);
    return out;
}

// Counts the warnings logged while it lives.
class WarningCounter
{
public:
    WarningCounter()
    {
        // The count is static because a Qt message handler is a plain function with no object to
        // reach. It is reset here so that rows don't add up, and two counters alive at once would
        // share it.
        count_ = 0;
        previous_ = qInstallMessageHandler(&WarningCounter::handle);
    }
    // Puts back the handler that was active before. As a destructor it also runs when a failed
    // QCOMPARE returns early from the test.
    ~WarningCounter() { qInstallMessageHandler(previous_); }
    int count() const { return count_; }

private:
    // Messages of other types are neither counted nor passed on, so nothing logged while a counter
    // lives reaches the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &)
    {
        if (type == QtWarningMsg)
            ++count_;
    }
    static inline int count_ = 0;
    QtMessageHandler previous_;
};

// Builds the dump expected for an [hr] tag: one line of 32 equal characters under the same 04
// header that centred text has in parse_data().
QString rule(QChar c)
{
    return QStringLiteral("0 0400003C\n|") + QString(32, c) + QLatin1Char('\n');
}

// Writes a white PNG whose first blackWidth columns are black. The value must not exceed the
// width, since setPixel() needs coordinates inside the image. The result of save() is returned so
// that callers can stop when the file was not written.
bool writeImage(const QString &path, int width, int height, int blackWidth)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < blackWidth; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    return image.save(path, "PNG");
}
} // namespace

// QtTest runs the private slots as tests, feeding each one with the rows of the slot that has the
// same name plus "_data". initTestCase() runs once before them all, and init() runs before every
// test and every data row.
class TestBbCode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // The header numbers in the expected dumps end in 3C, which is hexadecimal for the 60 set
    // here, so another width would change nearly every dump in this class.
    void init() { PrintFormat::setDefaultWidth(60); }

    void tree_data();
    void tree();
    void treeNesting();
    void downCast();
    void debugOperations();

    void parse_data();
    void parse();
    void secondParseKeepsState();
    void openElementsBounded();
    void deepMarkupParsedAndReleased_data();
    void deepMarkupParsedAndReleased();
    void manyLinesInOneBlock();
    void documentMerges();

    void image_data();
    void image();
    void imageRows();
    void imageNameStaysInFolder_data();
    void imageNameStaysInFolder();
    void imageFirstMatchByName();

private:
    // QTemporaryDir deletes the folder and its contents when the test object is destroyed,
    // including files left by a test that stopped early.
    QTemporaryDir tmp_;
    QString images_;
};

void TestBbCode::initTestCase()
{
    testsupport::useCLocale();
    QVERIFY(tmp_.isValid());
    // The images go into a subfolder and not into the temporary folder itself, so that
    // imageNameStaysInFolder() can put a file next to it that the parser must not find.
    images_ = tmp_.filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(images_));
}

// Each row pairs markup with its nodes in the notation of flatten(). Many rows cover tags that are
// not accepted: these must come back as text and not disappear.
void TestBbCode::tree_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("nodes");

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("case kept") << "[B]Text" << QStringList{"O:B", "T:Text"};
    QTest::newRow("open text close text") << "[b]x[/b]y" << QStringList{"O:b", "T:x", "C:b", "T:y"};
    QTest::newRow("lone closing") << "[/b]" << QStringList{"C:b"};
    QTest::newRow("left open") << "[b]" << QStringList{"O:b"};
    QTest::newRow("space before name") << "[ b]" << QStringList{"T:[ b]"};
    QTest::newRow("bad name character") << "[b!]" << QStringList{"T:[b!]"};
    QTest::newRow("name at the end") << "[b" << QStringList{"T:[b"};
    QTest::newRow("tab after name") << "[b\t]" << QStringList{"T:[b\t]"};
    // The slash is lost here: the brackets come back as text without it.
    QTest::newRow("slash without name") << "[/]" << QStringList{"T:[]"};
    // A value given directly to the tag is stored under the tag's own name, so "[size=large]"
    // yields the key "size".
    QTest::newRow("valued") << "[size=large]" << QStringList{"O:size", "P:size{size=large}"};
    QTest::newRow("valued after slash opens")
        << "[/size=large]" << QStringList{"O:size", "P:size{size=large}"};
    QTest::newRow("file name value")
        << "[img name=logo.png]" << QStringList{"O:img", "P:img{name=logo.png}"};
    QTest::newRow("self-closing") << "[hr /]" << QStringList{"O:hr", "C:hr"};
    QTest::newRow("self-closing with parameters")
        << "[img name=a /]" << QStringList{"O:img", "P:img{name=a}", "C:img"};
    // The opening tag and its parameters are already in the tree when the slash turns out not to
    // be followed by a bracket, so only the rest, " /x", becomes text.
    QTest::newRow("space slash not closed")
        << "[img name=a /x" << QStringList{"O:img", "P:img{name=a}", "T: /x"};
    QTest::newRow("first key wins") << "[a k=v k=w]" << QStringList{"O:a", "P:a{k=v}"};
    QTest::newRow("keys in byte order") << "[a b=2 a=1]" << QStringList{"O:a", "P:a{a=1,b=2}"};
    QTest::newRow("space after equals") << "[a k= v]" << QStringList{"O:a", "P:a{k=v}"};
    // A space is accepted after the equals sign but not before it, where the whole tag falls back
    // to text.
    QTest::newRow("space before equals") << "[a k =v]" << QStringList{"T:[a k =v]"};
    QTest::newRow("empty value") << "[a k=]" << QStringList{"T:[a k=]"};
    QTest::newRow("key without value") << "[a k=v w]" << QStringList{"T:[a k=v w]"};
    QTest::newRow("quoted value") << "[a k='v']" << QStringList{"T:[a k='v']"};
    QTest::newRow("second equals") << "[a k=1=2]" << QStringList{"T:[a k=1=2]"};
    QTest::newRow("two spaces between pairs")
        << "[x a=1  b=2]" << QStringList{"O:x", "P:x{a=1,b=2}"};
    // Characters outside ASCII turn a tag into text when they stand in a value, while the next row
    // shows them kept unchanged in ordinary text.
    QTest::newRow("non-ASCII value") << "[img name=логотип]" << QStringList{"T:[img name=логотип]"};
    QTest::newRow("non-ASCII text") << "[b]Привет[/b]" << QStringList{"O:b", "T:Привет", "C:b"};
    QTest::newRow("ends inside parameters") << "[size=large " << QStringList{"T:[size=large "};
    // A rejected tag is joined to the text before it in one node. Only an element in between
    // starts a new text node, as the next row shows.
    QTest::newRow("text joins a failed tag") << "a[ b" << QStringList{"T:a[ b"};
    QTest::newRow("text after element is new") << "a[b]c" << QStringList{"T:a", "O:b", "T:c"};
}

void TestBbCode::tree()
{
    QFETCH(QString, text);
    QFETCH(QStringList, nodes);
    QCOMPARE(readTree(text), nodes);
}

void TestBbCode::treeNesting()
{
    const BBDocumentPtr document = BBDocument::create();
    document->read("[b]x[/b][/i]");
    QCOMPARE(document->getNodeName(), std::string("#document"));
    QCOMPARE(document->getNodeType(), BBNode::Document);
    QVERIFY(!document->getParent());

    // The text and the closing tag hang under the opening b; the unmatched [/i] goes to the
    // document once nothing is open.
    const BBNodeList &top = document->getChildren();
    QCOMPARE(top.size(), std::size_t(2));
    const auto b = BBNode::downCast<BBElement>(top[0]);
    QCOMPARE(b->getElementType(), BBElement::Opening);
    // The typed pointer is converted to BBNodePtr because QCOMPARE needs the same type on both
    // sides.
    QCOMPARE(b->getParent(), BBNodePtr(document));
    QCOMPARE(b->getChildren().size(), std::size_t(2));
    QCOMPARE(BBNode::downCast<BBText>(b->getChildren()[0])->text(), std::string("x"));
    QCOMPARE(b->getChildren()[0]->getParent(), BBNodePtr(b));
    const auto closing = BBNode::downCast<BBElement>(top[1]);
    QCOMPARE(closing->getElementType(), BBElement::Closing);
    QCOMPARE(closing->getNodeName(), std::string("i"));
}

void TestBbCode::downCast()
{
    try {
        BBNode::downCast<BBText>(BBNodePtr());
        // Reached only if the cast did not throw. QFAIL records the failure and returns from the
        // test, so the catch block can't hide it.
        QFAIL("no exception for a null node");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QString::fromLatin1(e.what()),
                 QStringLiteral("Cannot downcast BBNode, object is null"));
    }
    // Held as a pointer to the base class, so the failed cast to BBText and the later good cast to
    // BBElement both depend on the real class of the object.
    const BBNodePtr element = std::make_shared<BBElement>("b", BBElement::Opening);
    try {
        BBNode::downCast<BBText>(element);
        QFAIL("no exception for a node of another class");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QString::fromLatin1(e.what()),
                 QStringLiteral("Cannot downcast, object is not correct type"));
    }
    QVERIFY(BBNode::downCast<BBElement>(element));

    QCOMPARE(BBNode::nodeTypeToString(0), std::string("Document"));
    QCOMPARE(BBNode::nodeTypeToString(1), std::string("Element"));
    QCOMPARE(BBNode::nodeTypeToString(2), std::string("Text"));
    QCOMPARE(BBNode::nodeTypeToString(7), std::string("Unknown"));
}

void TestBbCode::debugOperations()
{
    const BBDocumentPtr document = BBDocument::create();
    // The size tag is never closed, so [/b] hangs under its parameters node, the innermost open
    // one, and closes just that. The "z" then lands under the size opening tag, beside the
    // parameters, and not at the top level.
    document->read("a[b]x[size=large]y[/b]z");
    QCOMPARE(rawText(*document), std::string("axyz"));

    std::ostringstream out;
    printTree(*document, out);
    QCOMPARE(QString::fromStdString(out.str()),
             QStringLiteral("#document\n"
                            "|-- [Text] \"a\"\n"
                            "|-- [Opening] b\n"
                            "|   |-- [Text] \"x\"\n"
                            "|   |-- [Opening] size\n"
                            "|   |   |-- [Parameters] size size=large\n"
                            "|   |   |   |-- [Text] \"y\"\n"
                            "|   |   |   |-- [Closing] b\n"
                            "|   |   |-- [Text] \"z\"\n"));
}

// A dump has one header for each block, followed by its lines, each with a leading bar. In the
// second field the rows show 01 for left, 02 for right and 04 for centre, with 08 added for bold
// and 10 for italic, so bold left text gives 09.
void TestBbCode::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("dump");
    QTest::addColumn<int>("warnings");

    // The block with one empty line that follows each barcode or QR code in the rows below.
    const QString blank = QStringLiteral("0 0000003C\n|\n");

    QTest::newRow("empty") << QString() << QString() << 0;
    QTest::newRow("plain") << "Hello"
                           << "0 0100003C\n|Hello\n"
                           << 0;
    QTest::newRow("leading line break dropped") << "\nHello"
                                                << "0 0100003C\n|Hello\n"
                                                << 0;
    QTest::newRow("centre") << "[center]Hello\nWorld[/center]"
                            << "0 0400003C\n|Hello\n|World\n"
                            << 0;
    QTest::newRow("right") << "[right]x[/right]"
                           << "0 0200003C\n|x\n"
                           << 0;
    // Closing an alignment goes back to left and not to the alignment around it: "c" has 01
    // although [center] is still open. Each change of alignment also starts a new block.
    QTest::newRow("closing alignment returns left")
        << "[center]a[right]b[/right]c[/center]"
        << "0 0400003C\n|a\n0 0200003C\n|b\n0 0100003C\n|c\n"
        << 0;
    // A space is put between two runs on a line when the markup has none. In "Hello [b]World[/b]"
    // below, the space already there is not doubled.
    QTest::newRow("space between runs") << "[b]Hello[/b]World"
                                        << "0 0900003C\n|Hello World\n"
                                        << 0;
    QTest::newRow("bold line after plain") << "A\n[b]B[/b]"
                                           << "0 0100003C\n|A\n0 0900003C\n|B\n"
                                           << 0;
    // One header covers the whole line, so the bold second word does not show in it: the format of
    // the first character counts.
    QTest::newRow("first character decides") << "Hello [b]World[/b]"
                                             << "0 0100003C\n|Hello World\n"
                                             << 0;
    QTest::newRow("italic") << "[i]x[/i]"
                            << "0 1100003C\n|x\n"
                            << 0;
    QTest::newRow("underline has no flag") << "[u]x[/u]"
                                           << "0 0100003C\n|x\n"
                                           << 0;
    QTest::newRow("carriage returns") << "[b]x\r\ny\rz[/b]"
                                      << "0 0900003C\n|x\n|y\n|z\n"
                                      << 0;
    // A line break at the very end does not open another line: two breaks after "Line" give one
    // empty line, not two.
    QTest::newRow("empty line at the end") << "Line\n\n"
                                           << "0 0100003C\n|Line\n|\n"
                                           << 0;
    QTest::newRow("size") << "[size=large]Big[/size]"
                          << "0 0100603C\n|Big\n"
                          << 1;
    // As a parameter of another tag the size is applied without a warning, while the [size=large]
    // rows expect one.
    QTest::newRow("size on another tag") << "[b size=middle]x[/b]"
                                         << "0 0900403C\n|x\n"
                                         << 0;
    QTest::newRow("closing size sets font 0") << "[size=large]a\n[/size]b"
                                              << "0 0100603C\n|a\n0 0100003C\n|b\n"
                                              << 1;
    QTest::newRow("field right") << "[field width=5 align=right]42[/field]"
                                 << "0 0100003C\n|   42\n"
                                 << 0;
    QTest::newRow("field zero fill") << "[field width=5 zerofill=1]42[/field]"
                                     << "0 0100003C\n|00042\n"
                                     << 0;
    // The sign counts towards the width and stays in front of the zeros: "-42" in width 5 becomes
    // "-0042".
    QTest::newRow("field zero fill negative") << "[field width=5 zerofill=1]-42[/field]"
                                              << "0 0100003C\n|-0042\n"
                                              << 0;
    // Text that is not a number is filled as zero, so "x" is replaced and not padded.
    QTest::newRow("field zero fill not a number") << "[field width=5 zerofill=1]x[/field]"
                                                  << "0 0100003C\n|00000\n"
                                                  << 0;
    QTest::newRow("field centre even") << "[field width=4 align=center]ab[/field]"
                                       << "0 0100003C\n| ab \n"
                                       << 0;
    // Three spaces are left over for "ab" in width 5. The odd one goes to the right: one before,
    // two after.
    QTest::newRow("field centre odd") << "[field width=5 align=center]ab[/field]"
                                      << "0 0100003C\n| ab  \n"
                                      << 0;
    QTest::newRow("field longer text kept") << "[field width=2]abcd[/field]"
                                            << "0 0100003C\n|abcd\n"
                                            << 0;
    QTest::newRow("field inside a line") << "a[field width=3]b[/field]c"
                                         << "0 0100003C\n|a b  \\tc\n"
                                         << 0;
    // The column width applies to each line by itself, so both "a" and "bc" are padded to four
    // characters.
    QTest::newRow("column") << "[column width=4]a\nbc[/column]"
                            << "0 0100003C\n|a   \n|bc  \n"
                            << 0;
    QTest::newRow("rule") << "[hr][/hr]" << rule(QLatin1Char('_')) << 0;
    QTest::newRow("rule dashed") << "[hr=dashed][/hr]" << rule(QLatin1Char('-')) << 0;
    QTest::newRow("rule dotted") << "[hr=dotted][/hr]" << rule(QLatin1Char('.')) << 0;
    QTest::newRow("rule self-closing") << "[hr /]" << rule(QLatin1Char('_')) << 0;
    // Text is gathered and only later turned into a block, while the rule becomes a block at once.
    // The rule therefore comes first although "Top" stands before it in the markup.
    QTest::newRow("rule before gathered text")
        << "Top\n[hr][/hr]" << rule(QLatin1Char('_')) + "0 0100003C\n|Top\n"
        << 0;
    // The content of a code is dumped in Base64: "MTIz" is "123", and "YWJj" in the QR row is
    // "abc".
    QTest::newRow("barcode") << "[barcode]123[/barcode]"
                             << "2 0100003C bc=4\n|MTIz\n" + blank << 0;
    QTest::newRow("barcode ean13") << "[barcode bctype=ean13]123[/barcode]"
                                   << "2 0100003C bc=7\n|MTIz\n" + blank << 0;
    // An unknown type gives the same bc=4 as a tag without a type, and logs no warning.
    QTest::newRow("barcode unknown type") << "[barcode bctype=nope]123[/barcode]"
                                          << "2 0100003C bc=4\n|MTIz\n" + blank << 0;
    // Without content there is no code block and no empty line after it either.
    QTest::newRow("empty barcode") << "[barcode][/barcode]" << QString() << 0;
    QTest::newRow("qr code") << "[qrcode]abc[/qrcode]"
                             << "3 0100003C\n|YWJj\n" + blank << 0;
    QTest::newRow("unknown tag") << "[blink]x[/blink]"
                                 << "0 0100003C\n|x\n"
                                 << 2;
    QTest::newRow("unknown parameter") << "[b colour=red]x[/b]"
                                       << "0 0900003C\n|x\n"
                                       << 1;
    QTest::newRow("never closed") << "[center]x"
                                  << "0 0400003C\n|x\n"
                                  << 0;
    QTest::newRow("slash without name") << "[/]"
                                        << "0 0100003C\n|[]\n"
                                        << 0;
    QTest::newRow("malformed tag is text") << "[a k='v']"
                                           << "0 0100003C\n|[a k='v']\n"
                                           << 0;
}

void TestBbCode::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, dump);
    QFETCH(int, warnings);

    // Must exist before the parser runs, so that warnings logged during parsing are counted.
    const WarningCounter counter;
    BbCodeParser parser;
    parser.parse(text);
    QCOMPARE(dumpBlocks(parser.blocks()), dump);
    QCOMPARE(counter.count(), warnings);
}

void TestBbCode::secondParseKeepsState()
{
    BbCodeParser parser;
    parser.parse(QStringLiteral("[center][b][size=large]x"));
    // 0C is 04 for centre plus 08 for bold. After the second parse it is 09, left plus bold, while
    // the 60 of the large font stays.
    QCOMPARE(dumpBlocks(parser.blocks()), QStringLiteral("0 0C00603C\n|x\n"));
    // Alignment back to left, bold and the font carry over.
    parser.parse(QStringLiteral("y"));
    // The dump holds only "y", so blocks() returns the result of the last parse and does not add
    // to the earlier one.
    QCOMPARE(dumpBlocks(parser.blocks()), QStringLiteral("0 0900603C\n|y\n"));

    // An open field pads the next text too.
    BbCodeParser fields;
    fields.parse(QStringLiteral("[field width=3 align=right]"));
    // An opening tag alone makes no block, but the parser remembers the field for the next call.
    QVERIFY(fields.blocks().isEmpty());
    fields.parse(QStringLiteral("7"));
    QCOMPARE(dumpBlocks(fields.blocks()), QStringLiteral("0 0100003C\n|  7\n"));
}

void TestBbCode::openElementsBounded()
{
    // 64 elements may be open at once: a 65th opening tag is text.
    const QString text = QStringLiteral("[b]").repeated(65) + QStringLiteral("x");
    QStringList expected;
    for (int i = 0; i < 64; ++i)
        expected << QStringLiteral("O:b");
    // The refused tag and the "x" after it form one text node.
    expected << QStringLiteral("T:[b]x");
    QCOMPARE(readTree(text), expected);

    BbCodeParser parser;
    parser.parse(text);
    QCOMPARE(dumpBlocks(parser.blocks()), QStringLiteral("0 0900003C\n|[b]x\n"));

    // A tag with parameters opens two elements: at 63 open it is text too, and a closing tag
    // makes room again.
    const QString params = QStringLiteral("[i]").repeated(63) + QStringLiteral("[size=large]y");
    // 63 open tags plus the two elements of [size=large] would make 65. The first 63 entries are
    // skipped to leave only the refused tag.
    QCOMPARE(readTree(params).mid(63), QStringList{QStringLiteral("T:[size=large]y")});
    // Two closing tags bring 64 open elements down to 62, so the two that [size=large] needs fit
    // exactly.
    const QString closed =
        QStringLiteral("[i]").repeated(64) + QStringLiteral("[/i][/i][size=large]z");
    QCOMPARE(readTree(closed).mid(64),
             QStringList({QStringLiteral("C:i"), QStringLiteral("C:i"), QStringLiteral("O:size"),
                          QStringLiteral("P:size{size=large}"), QStringLiteral("T:z")}));
}

void TestBbCode::deepMarkupParsedAndReleased_data()
{
    QTest::addColumn<QString>("text");
    // Far more than the 64 elements that may be open, so nearly all of these tags end up as plain
    // text. The rows check that this volume is handled and that the text at the end survives.
    const int depth = 100000;
    QTest::newRow("unclosed") << QStringLiteral("[b]").repeated(depth) + QStringLiteral("x");
    QTest::newRow("unmatched") << QStringLiteral("[b][u]").repeated(depth / 2)
                                      + QStringLiteral("[/i]x");
    QTest::newRow("with parameters")
        << QStringLiteral("[size=large]").repeated(depth) + QStringLiteral("x");
}

void TestBbCode::deepMarkupParsedAndReleased()
{
    QFETCH(QString, text);
    BbCodeParser parser;
    parser.parse(text);
    const DocumentBlocks blocks = parser.blocks();
    QCOMPARE(blocks.size(), 1);
    // Only the end is compared, because the line begins with the many refused tags kept as text.
    QVERIFY(blocks.first().lines().first().endsWith(QLatin1Char('x')));

    // A tree built deep by hand is released without recursion as well.
    BBDocumentPtr document = BBDocument::create();
    // Walks down the tree: each new element becomes the only child of the one before it, giving a
    // chain 100000 levels deep.
    BBNodePtr node = document;
    for (int i = 0; i < 100000; ++i) {
        const auto element = std::make_shared<BBElement>("b", BBElement::Opening);
        node->addChild(element);
        node = element;
    }
    node->addChild(std::make_shared<BBText>("deep"));
    // Must come before the document is reset. Otherwise this pointer would keep the deepest
    // element alive and the chain would not be released as a whole. There is no check afterwards:
    // the test passes if the release does not exhaust the stack.
    node.reset();
    document.reset();
}

void TestBbCode::manyLinesInOneBlock()
{
    // Each line goes into the block in place: at a copy a line this takes minutes.
    const int count = 200000;
    BbCodeParser parser;
    // 199999 lines of "a" with a break each, plus the "b" without one, give exactly the 200000
    // lines counted below.
    parser.parse(QStringLiteral("a\n").repeated(count - 1) + QStringLiteral("b"));
    const DocumentBlocks blocks = parser.blocks();
    QCOMPARE(blocks.size(), 1);
    const QStringList lines = blocks.first().lines();
    QCOMPARE(lines.size(), count);
    QCOMPARE(lines.first(), QStringLiteral("a"));
    QCOMPARE(lines.at(count - 2), QStringLiteral("a"));
    QCOMPARE(lines.last(), QStringLiteral("b"));
}

void TestBbCode::documentMerges()
{
    BbCodeParser parser;
    parser.parse(QStringLiteral("[left]a[/left][left]b[/left][barcode]1[/barcode]"));
    // blocks() keeps "a" and "b" apart although their headers are equal. document() joins such
    // neighbours into one block with two lines, while the code and the empty line keep blocks of
    // their own.
    QCOMPARE(dumpBlocks(parser.blocks()), QStringLiteral("0 0100003C\n|a\n"
                                                         "0 0100003C\n|b\n"
                                                         "2 0100003C bc=4\n|MQ==\n"
                                                         "0 0000003C\n|\n"));
    QCOMPARE(testsupport::dumpDocument(parser.document()), QStringLiteral("0 0100003C\n|a\n|b\n"
                                                                          "2 0100003C bc=4\n|MQ==\n"
                                                                          "0 0000003C\n|\n"));
}

void TestBbCode::image_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("dump");

    // The width is brought down to 384 dots and the height follows in proportion: 384 / 800 is
    // 0.48, and 100 times 0.48 is 48.
    QTest::newRow("wide image scaled") << 800 << 100 << "[img name=logo][/img]"
                                       << "1 0400003C 384x48\n";
    QTest::newRow("narrow image kept") << 100 << 10 << "[img name=logo][/img]"
                                       << "1 0400003C 100x10\n";
    QTest::newRow("text between tags dropped") << 100 << 10 << "[img name=logo]alt[/img]"
                                               << "1 0400003C 100x10\n";
    QTest::newRow("upper-case name") << 100 << 10 << "[img name=LOGO][/img]"
                                     << "1 0400003C 100x10\n";
    // When no picture is found, the text between the tags is printed in its place. With no text
    // either, as in the next row, one empty line remains.
    QTest::newRow("missing file prints text") << 100 << 10 << "[img name=none]alt[/img]"
                                              << "0 0100003C\n|alt\n";
    QTest::newRow("missing file prints empty line") << 100 << 10 << "[img name=none][/img]"
                                                    << "0 0000003C\n|\n";
    QTest::newRow("no name") << 100 << 10 << "[img][/img]"
                             << "0 0000003C\n|\n";
}

void TestBbCode::image()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, text);
    QFETCH(QString, dump);

    const QString path = QDir(images_).filePath(QStringLiteral("logo.png"));
    // Written anew for each row because the sizes differ, and removed at the end so that no later
    // test finds this logo.png.
    QVERIFY(writeImage(path, width, height, width));
    BbCodeParser parser;
    parser.setImagesPath(images_);
    parser.parse(text);
    QCOMPARE(dumpBlocks(parser.blocks()), dump);
    if (parser.blocks().first().type() == DocumentBlock::Image)
        QCOMPARE(parser.blocks().first().bitmap().fileName(), QFileInfo(path).absoluteFilePath());
    QVERIFY(QFile::remove(path));
}

void TestBbCode::imageRows()
{
    const QString path = QDir(images_).filePath(QStringLiteral("logo.png"));

    // Black dots only: 100 of 128 dots a row set.
    QVERIFY(writeImage(path, 100, 10, 100));
    BbCodeParser parser;
    parser.setImagesPath(images_);
    parser.parse(QStringLiteral("[img name=logo][/img]"));
    PrintBitmap bitmap = parser.blocks().first().bitmap();
    // 100 black dots fill 12 bytes (96 dots) and the upper 4 bits of the next, hence f0. Zeros
    // complete the row to 16 bytes, and the picture has 10 such rows.
    QCOMPARE(bitmap.data(), testsupport::hex("ffffffffffffffffffffffff f0000000").repeated(10));

    // White dots stay clear.
    QVERIFY(writeImage(path, 16, 2, 8));
    // The same parser reads the same name again after the file was rewritten, so the picture must
    // come from the file and not from the earlier parse.
    parser.parse(QStringLiteral("[img name=logo][/img]"));
    bitmap = parser.blocks().first().bitmap();
    QCOMPARE(bitmap.width(), 16);
    // Rows are filled up to a multiple of 4 bytes: 16 dots need only 2, ff for the black half and
    // 00 for the white, and two zero bytes follow.
    QCOMPARE(bitmap.data(), testsupport::hex("ff000000 ff000000"));

    // Every dot of a scaled black image is set.
    QVERIFY(writeImage(path, 800, 100, 800));
    parser.parse(QStringLiteral("[img name=logo][/img]"));
    bitmap = parser.blocks().first().bitmap();
    // 384 dots are 48 bytes a row, and the scaled picture has 48 rows. A single lighter dot left
    // by the scaling would break the comparison.
    QCOMPARE(bitmap.data(), QByteArray(48 * 48, '\xff'));
    QVERIFY(QFile::remove(path));
}

void TestBbCode::imageNameStaysInFolder_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("parent") << "[img name=../logo][/img]";
    QTest::newRow("folder path") << "[img name=images/logo][/img]";
    // The full path leads to the file that really exists outside the folder, so the name is
    // refused because of where it points and not because nothing is there.
    QTest::newRow("absolute") << "[img name=" + tmp_.path() + "/logo][/img]";
    QTest::newRow("link in the folder") << "[img name=linked][/img]";
}

void TestBbCode::imageNameStaysInFolder()
{
    QFETCH(QString, text);
    // The file lies beside the images folder, not in it.
    const QString outside = tmp_.filePath(QStringLiteral("logo.png"));
    QVERIFY(writeImage(outside, 100, 10, 100));
    // A readable image inside the folder: a lookup that dropped the unusable name and took
    // whatever it found would show up as an image block.
    QVERIFY(writeImage(QDir(images_).filePath(QStringLiteral("other.png")), 8, 8, 8));
    // A symbolic link inside the folder that points at the file outside.
    const QString link = QDir(images_).filePath(QStringLiteral("linked.png"));
    // QFile::link() fails if the link name already exists, so the link has to be removed at the
    // end for the next row to succeed.
    QVERIFY(QFile::link(outside, link));

    BbCodeParser parser;
    parser.setImagesPath(images_);
    parser.parse(text);
    QCOMPARE(dumpBlocks(parser.blocks()), QStringLiteral("0 0000003C\n|\n"));
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::remove(outside));
    QVERIFY(QFile::remove(QDir(images_).filePath(QStringLiteral("other.png"))));
}

void TestBbCode::imageFirstMatchByName()
{
    const QDir dir(images_);
    // The file expected to lose is written first, so creation order can't produce the right answer
    // by chance. The widths 20 and 10 tell in the dump which one was taken.
    QVERIFY(writeImage(dir.filePath(QStringLiteral("logo_b.png")), 20, 2, 20));
    QVERIFY(writeImage(dir.filePath(QStringLiteral("logo_a.png")), 10, 2, 10));
    QFile broken(dir.filePath(QStringLiteral("bad.png")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    // Closed before parsing so that the bytes are in the file when the parser opens it.
    broken.close();

    BbCodeParser parser;
    parser.setImagesPath(images_);
    parser.parse(QStringLiteral("[img name=logo][/img]"));
    QCOMPARE(dumpBlocks(parser.blocks()), QStringLiteral("1 0400003C 10x2\n"));
    // A file that does not load leaves the text to print.
    parser.parse(QStringLiteral("[img name=bad]alt[/img]"));
    QCOMPARE(dumpBlocks(parser.blocks()), QStringLiteral("0 0100003C\n|alt\n"));

    for (const char *name : {"logo_a.png", "logo_b.png", "bad.png"})
        QVERIFY(QFile::remove(dir.filePath(name)));
}

// The guiless main creates only a QCoreApplication, so the tests run without a display. The moc
// file is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestBbCode)
#include "tst_bbcode.moc"
