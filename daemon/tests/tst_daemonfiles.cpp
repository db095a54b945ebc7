// The images and print routes of the running daemon against the register emulator, through
// the raw client: uploads and listings of the images folder, names that try to leave it, and
// print jobs as the register's printer receives them.
#include "data/modeldata.h"
#include "tests/harness/daemonfixture.h"
#include "tests/imagetestsupport.h"

#include <QJsonArray>
#include <QTest>

using namespace imagetest;

namespace {

// The trailing slash lets a file name be appended directly; the address without it is a route of
// its own, so escapes() and withoutCredentials() spell that one out.
const QByteArray IMAGES = "/api350/v1/images/";
const QByteArray NOSNIFF = "X-Content-Type-Options";
const QByteArray CSP = "Content-Security-Policy";

// The result sets the HTTP status in the low bits under 0x2000000: 404 is 0x194, which gives
// 0x2000194, or 33554836. Cases compare the whole object, so an extra key in an answer fails them
// too.
QJsonObject errorObject(int status, const QString &message)
{
    return {{QStringLiteral("message"), message}, {QStringLiteral("result"), 0x2000000 | status}};
}

constexpr quint16 PRINT_IMAGE = 0x1C6;

} // namespace

// The cases share one daemon and one emulator, whose records keep growing. A case that looks at
// frames or printouts therefore notes the record's length first and examines only what follows it.
// Only the images folder is reset between cases; whatever a case puts elsewhere in the data folder
// it has to remove itself.
class TestDaemonFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void emptyFolder();
    void upload();
    void answersAsStored_data();
    void answersAsStored();
    void uploadRefused_data();
    void uploadRefused();
    void jsonListingAndFetch();
    void htmlListing();
    void escapes();
    void symbolicLink();
    void imageNamesStayInFolder();
    void printText();
    void printNothing_data();
    void printNothing();
    void withoutCredentials_data();
    void withoutCredentials();

private:
    // Reads the fixture, so it can be used only after initTestCase() has created it.
    QString images() const { return fx_->dataDir() + QStringLiteral("/images"); }
    // The name goes into the request path as given, so characters special to a URL must already be
    // percent-encoded, as in "%3Cb%3E.png".
    DaemonFixture::Reply upload(const QByteArray &name, const QByteArray &body)
    {
        return fx_->request("POST", IMAGES + name, {}, body);
    }

    std::unique_ptr<DaemonFixture> fx_;
    // A folder apart from the daemon's data folder, for the file that symbolicLink() points to; it
    // is removed with the test object.
    QTemporaryDir outside_;
};

// A check that fails here makes QtTest skip all the cases, so they may rely on a started daemon.
void TestDaemonFiles::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    QVERIFY(outside_.isValid());
    fx_ = std::make_unique<DaemonFixture>();
    QVERIFY2(fx_->prepare(), qPrintable(fx_->error()));
    QVERIFY2(fx_->start(), qPrintable(fx_->error()));
}

// QtTest calls this before each test function and again before each data row, so no row sees a
// file stored by the one before.
void TestDaemonFiles::init()
{
    // Each case starts from an empty images folder.
    QDir folder(images());
    // QDir::System is needed for links whose target is gone: Qt leaves those out of a listing
    // otherwise, and they would stay in the folder.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden
                                                       | QDir::System | QDir::NoDotAndDotDot)) {
        // isDir() follows links, so a link to a folder also counts as one. The second test makes
        // sure that just the link is removed, not the contents of the folder it points to.
        if (entry.isDir() && !entry.isSymLink())
            QVERIFY(QDir(entry.absoluteFilePath()).removeRecursively());
        else
            QVERIFY(QFile::remove(entry.absoluteFilePath()));
    }
}

void TestDaemonFiles::cleanupTestCase()
{
    fx_.reset();
}

// The folder must exist although nothing has been uploaded, as init() clears it but never creates
// it. A body that does not parse gives a null document, which differs from one holding an empty
// array.
void TestDaemonFiles::emptyFolder()
{
    QVERIFY(QFileInfo(images()).isDir());
    const DaemonFixture::Reply r = fx_->get(IMAGES + "list.json");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(QJsonDocument::fromJson(r.body), QJsonDocument(QJsonArray()));
}

void TestDaemonFiles::upload()
{
    // 262144 bytes (256 * 1024) is the largest upload accepted; uploadRefused() sends one byte
    // more and gets 400.
    const QByteArray logo = pngBytes(262144);
    DaemonFixture::Reply r = upload("logo.png", logo);
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.isEmpty());
    QCOMPARE(readFile(images() + QStringLiteral("/logo.png")), logo);

    // A shorter second upload leaves only its own bytes.
    const QByteArray shorter = pngBytes(1000);
    QCOMPARE(upload("logo.png", shorter).status, 200);
    QCOMPARE(readFile(images() + QStringLiteral("/logo.png")), shorter);
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would show.
    QCOMPARE(QDir(images()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("logo.png")});
}

void TestDaemonFiles::answersAsStored_data()
{
    QTest::addColumn<QByteArray>("image");
    for (const auto &[name, image] : httptest::answerLikeBodies())
        QTest::newRow(name) << image;
}

void TestDaemonFiles::answersAsStored()
{
    // An image whose bytes begin as an answer would is stored and served as it came, whatever
    // its bytes: the client reads it as the answer's body and the status pipelined behind it
    // as the next answer. The upload asks for "100 Continue" and waits for it: one comes.
    QFETCH(QByteArray, image);
    httptest::RawClient client;
    QVERIFY(client.connectTo(fx_->port()));
    // The length is stated by hand because the head goes out without its body; the image follows
    // only after the 100 has been read.
    client.send(fx_->requestBytes(
        "POST", IMAGES + "answer.png",
        {{"Expect", "100-continue"}, {"Content-Length", QByteArray::number(image.size())}}));
    DaemonFixture::Reply r;
    QVERIFY(client.read(r));
    QCOMPARE(r.status, 100);
    client.send(image);
    QVERIFY(client.read(r));
    QCOMPARE(r.status, 200);
    QCOMPARE(readFile(images() + QStringLiteral("/answer.png")), image);

    // Both requests go out in one write. If the image's bytes were mistaken for an answer, the
    // first body would end in the wrong place and the second answer, or the unread rest, would
    // show it.
    client.send(fx_->requestBytes("GET", IMAGES + "answer.png")
                + fx_->requestBytes("GET", "/api350/v1/cashboxstatus.json", {}, {}, false));
    DaemonFixture::Reply fetched;
    DaemonFixture::Reply status;
    QVERIFY(client.read(fetched));
    QVERIFY(client.read(status));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.body, image);
    QCOMPARE(status.status, 200);
    // The default of -1 keeps a missing or non-numeric result from passing as 0.
    QCOMPARE(status.json().value("result").toInt(-1), 0);
    QVERIFY2(status.json().contains("status"), status.body.constData());
    QCOMPARE(client.unread(), QByteArray());
}

void TestDaemonFiles::uploadRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The request's bytes, with %1 for the Host and Authorization lines.
    const QByteArray head = "POST /api350/v1/images/logo.png HTTP/1.1\r\n%1";
    // One byte over the accepted size. The text put in for %1 ends with a line break, so each row
    // goes on directly with its next header or with the empty line that ends the head.
    QTest::newRow("262145") << head + "Content-Length: 262145\r\n\r\n" + pngBytes(262145);
    QTest::newRow("no length") << head + "\r\n";
    QTest::newRow("length 0") << head + "Content-Length: 0\r\n\r\n";
    QTest::newRow("length abc") << head + "Content-Length: abc\r\n\r\n";
}

void TestDaemonFiles::uploadRefused()
{
    QFETCH(QByteArray, bytes);
    const QByteArray lines = "Host: 127.0.0.1:" + QByteArray::number(fx_->port())
                             + "\r\nAuthorization: " + fx_->suAuth() + "\r\n";
    bytes.replace("%1", lines);
    // The bytes are sent as they stand, so a missing or malformed Content-Length reaches the
    // daemon unchanged.
    const QList<DaemonFixture::Reply> replies = fx_->raw(bytes, 1);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().status, 400);
    QCOMPARE(replies.first().json(), errorObject(400, QStringLiteral("Bad Request")));
    QVERIFY(!QFileInfo::exists(images() + QStringLiteral("/logo.png")));
}

void TestDaemonFiles::jsonListingAndFetch()
{
    const QByteArray logo = pngBytes(262144);
    QCOMPARE(upload("logo.png", logo).status, 200);

    // The upper-case name shows that the listing's route ignores case.
    const DaemonFixture::Reply list = fx_->get(IMAGES + "LIST.JSON");
    QCOMPARE(list.status, 200);
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/api350/v1/images/logo.png").arg(fx_->port());
    const QJsonArray expected = {QJsonObject{{QStringLiteral("name"), QStringLiteral("logo.png")},
                                             {QStringLiteral("size"), 262144},
                                             {QStringLiteral("url"), url}}};
    // Comparing whole documents also rules out a second entry or a further key.
    QCOMPARE(QJsonDocument::fromJson(list.body), QJsonDocument(expected));

    const DaemonFixture::Reply file = fx_->get(QUrl(url).path().toUtf8());
    QCOMPARE(file.status, 200);
    QCOMPARE(file.body, logo);
    QCOMPARE(file.header("Content-Type"), QByteArray("image/png"));
    // An upload may hold any bytes, as answersAsStored() shows. These two headers tell a browser
    // not to guess another type from the content, and to open it sandboxed if it is shown as a
    // page.
    QCOMPARE(file.header(NOSNIFF), QByteArray("nosniff"));
    QCOMPARE(file.header(CSP), QByteArray("sandbox"));
}

void TestDaemonFiles::htmlListing()
{
    QCOMPARE(upload("logo.png", pngBytes(300)).status, 200);
    // The name decodes to <b>.png. The page must carry it percent-encoded in the links and
    // HTML-escaped in the visible text, or it would be read as a tag.
    QCOMPARE(upload("%3Cb%3E.png", pngBytes(200)).status, 200);
    QVERIFY(QDir(images()).mkdir(QStringLiteral("sub")));
    QVERIFY(writeFile(images() + QStringLiteral("/sub/inner.png"), pngBytes(100)));

    const DaemonFixture::Reply version = fx_->get("/cashboxversion.json");
    QCOMPARE(version.status, 200);
    // The page's heading is rendered from the model data the daemon itself reports. The serial is
    // compared first, so that a model that failed to parse does not supply the expected text.
    ModelData model;
    model.parseMap(version.json().value(QStringLiteral("modelData")).toObject().toVariantMap());
    QCOMPARE(model.serial(), fx_->serial());

    const DaemonFixture::Reply r = fx_->get(IMAGES);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("text/html"));
    const QString base = QStringLiteral("http://127.0.0.1:%1/api350/v1/images/").arg(fx_->port());
    const QString head =
        QStringList{QStringLiteral("<html><head>"),
                    QStringLiteral(
                        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"),
                    QStringLiteral("</head><body>"), model.toHtml(false),
                    QStringLiteral("<h3 align=\"center\"> %1*</h3>").arg(base)}
            .join(QLatin1Char('\n'));
    const QString page = QString::fromUtf8(r.body);
    // Checked before the page is cut up: the file lines below are found by skipping the length of
    // this head and its line break.
    QVERIFY2(page.startsWith(head + QLatin1Char('\n')), qPrintable(page));
    QVERIFY(page.endsWith(QStringLiteral("\n</body></html>")));

    // One line a file, in no particular order; no line for the subfolder.
    QStringList files = page.mid(head.size() + 1)
                            .chopped(QStringLiteral("\n</body></html>").size())
                            .split(QLatin1Char('\n'));
    // Sorted, the lines differ first at the file name, and '%' comes before 'l', hence the order
    // of the expected list.
    files.sort();
    // The three values must go in through one arg() call, which replaces all markers in a single
    // pass. With chained calls the "%3" inside the inserted "%3Cb%3E.png" would itself be taken
    // for the third marker.
    const QString line = QStringLiteral(
        "<p><img src=\"%1%2\" width=\"64\" height=\"64\">  <a href=\"%1%2\">%3</a></p>");
    QCOMPARE(
        files,
        QStringList({line.arg(base, QStringLiteral("%3Cb%3E.png"), QStringLiteral("&lt;b&gt;.png")),
                     line.arg(base, QStringLiteral("logo.png"), QStringLiteral("logo.png"))}));
}

void TestDaemonFiles::escapes()
{
    const QStringList outside = QDir(fx_->dataDir()).entryList();
    // %5C is a backslash, so the decoded name is "..\x": a way up for code that takes either slash
    // as a separator.
    const DaemonFixture::Reply r = fx_->get(IMAGES + "..%5Cx");
    QCOMPARE(r.status, 404);
    QCOMPARE(r.json(), errorObject(404, QStringLiteral("Not Found")));

    // A parent reference, an empty name and no name at all: each is refused as a bad request, and
    // the two listings below show that nothing was written beside the folder or in it.
    for (const QByteArray &path : {IMAGES + "..", IMAGES, QByteArray("/api350/v1/images")}) {
        const DaemonFixture::Reply up = fx_->request("POST", path, {}, pngBytes(100));
        QCOMPARE(up.status, 400);
        QCOMPARE(up.json(), errorObject(400, QStringLiteral("Bad Request")));
    }
    QCOMPARE(QDir(fx_->dataDir()).entryList(), outside);
    QVERIFY(QDir(images()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The link sits in the folder but its target lies outside. Fetching answers as if there were no
// file, uploading is refused, and the listing omits it.
void TestDaemonFiles::symbolicLink()
{
    const QString target = outside_.filePath(QStringLiteral("target.png"));
    const QByteArray original = pngBytes(500);
    QVERIFY(writeFile(target, original));
    QVERIFY(QFile::link(target, images() + QStringLiteral("/link.png")));

    const DaemonFixture::Reply get = fx_->get(IMAGES + "link.png");
    QCOMPARE(get.status, 404);
    QCOMPARE(get.json(), errorObject(404, QStringLiteral("Not Found")));
    const DaemonFixture::Reply post = upload("link.png", pngBytes(100));
    QCOMPARE(post.status, 400);
    QCOMPARE(readFile(target), original);
    // The upload must not have replaced the link with a plain file either; the unchanged target
    // alone would not show that.
    QVERIFY(QFileInfo(images() + QStringLiteral("/link.png")).isSymLink());
    QCOMPARE(QJsonDocument::fromJson(fx_->get(IMAGES + "list.json").body),
             QJsonDocument(QJsonArray()));
}

void TestDaemonFiles::imageNamesStayInFolder()
{
    // A picture beside the images folder, where "../logo" would lead.
    QVERIFY(writeFile(fx_->dataDir() + QStringLiteral("/logo.png"), pngBytes(400, 16)));
    QCOMPARE(upload("inside.png", pngBytes(400, 16)).status, 200);

    const qsizetype before = fx_->requestCodes().size();
    // The job still succeeds with result 0; the picture is left out, so only the register's frames
    // tell whether it was printed.
    DaemonFixture::Reply r =
        fx_->request("POST", "/api350/v1/print/x.bb", {}, "[img name=../logo][/img]");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json().value(QStringLiteral("result")).toInt(-1), 0);
    QVERIFY(!fx_->requestCodes().mid(before).contains(PRINT_IMAGE));

    // A picture of the folder itself is printed: the check above can see one.
    const qsizetype inside = fx_->requestCodes().size();
    r = fx_->request("POST", "/api350/v1/print/x.bb", {}, "[img name=inside][/img]");
    QCOMPARE(r.json().value(QStringLiteral("result")).toInt(-1), 0);
    QVERIFY(fx_->requestCodes().mid(inside).contains(PRINT_IMAGE));
    // init() clears only the images folder, so this file beside it is removed here.
    QFile::remove(fx_->dataDir() + QStringLiteral("/logo.png"));
}

void TestDaemonFiles::printText()
{
    const qsizetype printed = fx_->printJournal().size();
    const qsizetype before = fx_->journal().size();
    const DaemonFixture::Reply r = fx_->request("POST", "/api350/v1/print/job.TXT", {}, "a\n\nb");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json(), QJsonObject({{QStringLiteral("result"), 0}}));

    // The empty line between "a" and "b" is kept and appears as an entry of four spaces.
    QCOMPARE(fx_->printJournal().mid(printed),
             QStringList({QStringLiteral("text:a"), QStringLiteral("    "), QStringLiteral("b"),
                          QStringLiteral("cut")}));
    // Each text frame starts with its format: line spacing, alignment 0 (left), font, style.
    int texts = 0;
    for (const QString &line : fx_->journal().mid(before)) {
        if (!line.contains(QLatin1String(" in frame code=0x01c3 ")))
            continue;
        ++texts;
        // Takes what stands between " data=" and the next space. The data is in hex, two digits a
        // byte, so characters 2 and 3 are the second byte, the alignment.
        const QString data =
            line.section(QStringLiteral(" data="), 1).section(QLatin1Char(' '), 0, 0);
        QCOMPARE(data.mid(2, 2), QStringLiteral("00"));
    }
    // Without a matching frame the loop would check nothing and the case would pass.
    QVERIFY(texts > 0);
}

// One row has an extension that is not a print route, the other a valid name with the wrong
// method; the same markup body goes with both.
void TestDaemonFiles::printNothing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("POST bbcode") << QByteArray("POST") << QByteArray("/api350/v1/print/job.bbcode");
    QTest::newRow("GET bb") << QByteArray("GET") << QByteArray("/api350/v1/print/job.bb");
}

void TestDaemonFiles::printNothing()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    const qsizetype before = fx_->requestCodes().size();
    const qsizetype printed = fx_->printJournal().size();
    const DaemonFixture::Reply r = fx_->request(method, path, {}, "[b]x[/b]");
    QCOMPARE(r.status, 404);
    QCOMPARE(r.json(), errorObject(404, QStringLiteral("Not Found")));
    // No frame at all reaches the register.
    QCOMPARE(fx_->requestCodes().mid(before), QList<quint16>());
    QCOMPARE(fx_->printJournal().size(), printed);
}

void TestDaemonFiles::withoutCredentials_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    // Four paths with two methods give eight rows. Some would be refused even with credentials,
    // such as a POST to the bare folder, which escapes() sees answered with 400; here each must
    // give 401, so the log-in is judged first.
    for (const QByteArray &path : {IMAGES + "logo.png", QByteArray("/api350/v1/images"), IMAGES,
                                   QByteArray("/api350/v1/print/job.txt")}) {
        QTest::newRow(("GET " + path).constData()) << QByteArray("GET") << path;
        QTest::newRow(("POST " + path).constData()) << QByteArray("POST") << path;
    }
}

void TestDaemonFiles::withoutCredentials()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    const qsizetype before = fx_->requestCodes().size();
    const qsizetype printed = fx_->printJournal().size();
    // The last argument leaves out the credentials that the fixture otherwise sends.
    const DaemonFixture::Reply r = fx_->request(method, path, {}, pngBytes(100), false);
    QCOMPARE(r.status, 401);
    QCOMPARE(r.json(), errorObject(401, QStringLiteral("DOSTUP ZAPRESCHEN")));
    QVERIFY(QDir(images()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The refusal must come without a single frame to the register, and so without asking it about
    // the log-in.
    QCOMPARE(fx_->requestCodes().mid(before), QList<quint16>());
    QCOMPARE(fx_->printJournal().size(), printed);
}

QTEST_GUILESS_MAIN(TestDaemonFiles)
#include "tst_daemonfiles.moc"
