// The images and print routes over real loopback connections: uploads, downloads and listings
// of the images folder, names that try to leave it, and the print jobs that reach the
// register thread. The register thread is a stand-in that answers canned results.
#include "tests/httptestsupport.h"
#include "tests/imagetestsupport.h"
#include "workers/printhttpworker.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace httptest;
using namespace imagetest;

namespace {

// File downloads must carry this header with "nosniff", and the 404 for a missing image must not
// carry it.
const QByteArray NOSNIFF = "X-Content-Type-Options";
const QByteArray CSP = "Content-Security-Policy";
// Expected as "true" on listings and print answers, and expected to be absent from a successful
// upload and from a downloaded file. A change to where the server sets it shows up in both groups
// of tests.
const QByteArray CORS_CREDENTIALS = "Access-Control-Allow-Credentials";

// The server's port, which the Host header of every request names as a client's does.
quint16 serverPort = 0;

// The line ends in CR LF, so it can be joined directly to further header lines or handed to
// request() alone.
QByteArray authHeader()
{
    return "Authorization: " + basic(CannedRegister::LOGIN, CannedRegister::PASSWORD) + "\r\n";
}

// The caller's headers must each end in CR LF, because the blank line that closes the head is
// added right after them. No Content-Length is derived from the body here: callers supply it,
// which lets a test declare a length of its own or leave it out.
QByteArray request(const QByteArray &method, const QByteArray &path, const QByteArray &headers,
                   const QByteArray &body = QByteArray())
{
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(serverPort)
           + "\r\n" + headers + "\r\n" + body;
}

// Content-Length is taken from the body's real size, so an empty body is sent with
// "Content-Length: 0" rather than without the header. Tests that need a wrong or missing length
// call request() directly.
QByteArray post(const QByteArray &path, const QByteArray &body, bool auth = true)
{
    return request("POST", path,
                   (auth ? authHeader() : QByteArray())
                       + "Content-Length: " + QByteArray::number(body.size()) + "\r\n",
                   body);
}

QByteArray authGet(const QByteArray &path)
{
    return request("GET", path, authHeader());
}

// A body that is not a JSON object gives an empty object, so a later comparison of keys or values
// fails as an ordinary test failure.
QJsonObject jsonOf(const Response &response)
{
    return QJsonDocument::fromJson(response.body).object();
}

// Builds the exact text of an error answer, indentation and last line break included, so
// comparisons with it are byte for byte. The result code is the HTTP status joined to 0x2000000:
// for 400, which is 0x190, that makes 0x2000190, written as 33554832.
QByteArray errorBody(int status, const char *message)
{
    return QByteArray("{\n    \"message\": \"") + message
           + "\",\n    \"result\": " + QByteArray::number(0x2000000 | status) + "\n}\n";
}

} // namespace

class TestHttpFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void uploadLength_data();
    void uploadLength();
    void uploadReplacesWhole();
    void uploadRefusedNames_data();
    void uploadRefusedNames();
    void uploadOpenFails();
    void uploadWriteFailsKeepsFile();
    void downloadFile();
    void downloadRefusedNames_data();
    void downloadRefusedNames();
    void jsonListing_data();
    void jsonListing();
    void htmlListing_data();
    void htmlListing();
    void emptyFolder();
    void symbolicLinks();

    void printJob_data();
    void printJob();
    void printQueryAndCashier();
    void printNothingSent_data();
    void printNothingSent();
    void wrapText_data();
    void wrapText();
    void withoutCredentials_data();
    void withoutCredentials();

private:
    QString images() const { return AppDirectories().imagesPath(); }
    QList<CoreTransaction> printsSince(int before) const;

    // Members are destroyed in reverse order, so the server goes before the register declared
    // above it.
    CannedRegister register_;
    HttpServerThread server_;
    quint16 port_ = 0;
    // Holds the targets of symbolic links, apart from the images folder. init() does not empty it,
    // so its files last from row to row until the test object is destroyed.
    QTemporaryDir outside_;
};

// init() deletes the images folder, so the run goes no further unless the environment names a data
// directory: after a failure here Qt Test runs none of the test functions. The port is known only
// once the server has started, and serverPort has to be set before the first request() puts it in
// a Host header.
void TestHttpFiles::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
    QVERIFY(outside_.isValid());
    register_.start();
    QVERIFY(server_.startServer());
    port_ = server_.port();
    serverPort = port_;
}

void TestHttpFiles::cleanupTestCase()
{
    register_.stop();
}

// uploadOpenFails() puts a regular file in the folder's place, and the first remove clears it if
// that test stopped early. On a real folder that remove simply fails, so its result is ignored.
// Removing a folder that does not exist counts as success, and links are deleted without touching
// what they point to, so outside_ survives.
void TestHttpFiles::init()
{
    QFile::remove(images());
    QDir folder(images());
    QVERIFY(folder.removeRecursively());
    QVERIFY(QDir().mkpath(images()));
}

// The argument is the takenCount() read before a request. With 3 taken before and 5 now, the
// entries at 3 and 4 are looked at, and those that are not text prints are left out, so other
// register operations do not disturb the count. One copy of the list is used throughout, since the
// register runs on its own thread.
QList<CoreTransaction> TestHttpFiles::printsSince(int before) const
{
    QList<CoreTransaction> prints;
    const QList<CoreTransaction> taken = register_.taken();
    for (qsizetype i = before; i < taken.size(); ++i) {
        if (taken.at(i).operation() == CoreApiConst::OpPrintText)
            prints.append(taken.at(i));
    }
    return prints;
}

void TestHttpFiles::uploadLength_data()
{
    QTest::addColumn<QByteArray>("lengthHeader");
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<int>("status");

    // 262144 is 256 times 1024 and is the largest body accepted; the row with one byte more must
    // be refused. The next row also shows that the header's name is matched whatever its case.
    QTest::newRow("at the limit") << QByteArray("Content-Length: 262144\r\n") << 262144 << 200;
    QTest::newRow("one byte") << QByteArray("content-length: 1\r\n") << 1 << 200;
    QTest::newRow("over the limit") << QByteArray("Content-Length: 262145\r\n") << 262145 << 400;
    QTest::newRow("no header") << QByteArray() << 0 << 400;
    // A declared length of zero is refused just like a missing one, so an upload cannot leave an
    // empty image behind.
    QTest::newRow("zero") << QByteArray("Content-Length: 0\r\n") << 0 << 400;
    QTest::newRow("not a number") << QByteArray("Content-Length: abc\r\n") << 0 << 400;
}

void TestHttpFiles::uploadLength()
{
    QFETCH(QByteArray, lengthHeader);
    QFETCH(int, bodySize);
    QFETCH(int, status);

    // left() below holds the body to bodySize whatever pngBytes() returns for sizes as small as 0
    // or 1, so the bytes sent agree with the numeric lengths declared in the rows.
    const QByteArray bytes = pngBytes(bodySize);
    const Response r =
        RawClient::request(port_, request("POST", "/api350/v1/images/logo.png",
                                          authHeader() + lengthHeader, bytes.left(bodySize)));
    QCOMPARE(r.status, status);
    const QString target = images() + QStringLiteral("/logo.png");
    if (status == 200) {
        QVERIFY(r.body.isEmpty());
        QVERIFY(!r.hasHeader(CORS_CREDENTIALS));
        QCOMPARE(readFile(target), bytes.left(bodySize));
    } else {
        // The refusals must also leave no file at all: the folder was empty at the start, so a
        // partly written logo.png would be found here.
        QCOMPARE(r.body, errorBody(400, "Bad Request"));
        QVERIFY(!QFile::exists(target));
    }
}

void TestHttpFiles::uploadReplacesWhole()
{
    const QString target = images() + QStringLiteral("/logo.png");
    QCOMPARE(RawClient::request(port_, post("/api350/v1/images/logo.png", pngBytes(5000))).status,
             200);
    // The first upload stored 5000 bytes and this one has 100. If the file were written over
    // without being cut, 4900 old bytes would remain and the comparison would fail.
    const QByteArray shorter = pngBytes(100);
    QCOMPARE(RawClient::request(port_, post("/api350/v1/images/logo.png", shorter)).status, 200);
    QCOMPARE(readFile(target), shorter);
    // Nothing but the file is left behind in the folder.
    QCOMPARE(QDir(images()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("logo.png")});

    // A refused upload leaves it as it is.
    const QByteArray tooLong = "Content-Length: 262145\r\n";
    QCOMPARE(RawClient::request(port_, request("POST", "/api350/v1/images/logo.png",
                                               authHeader() + tooLong, pngBytes(262145)))
                 .status,
             400);
    QCOMPARE(readFile(target), shorter);
}

// Percent escapes are decoded before the name is judged: "..%5Clogo.png" becomes a parent step
// with a backslash, and "%20%20" becomes two blanks. A name equal to the route word is refused
// too, since that path stands for the folder itself. The last row names a subfolder that the test
// creates.
void TestHttpFiles::uploadRefusedNames_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("parent") << QByteArray("/api350/v1/images/..");
    QTest::newRow("backslash") << QByteArray("/api350/v1/images/..%5Clogo.png");
    QTest::newRow("folder") << QByteArray("/api350/v1/images/");
    QTest::newRow("route word") << QByteArray("/api350/v1/images");
    QTest::newRow("route word as name") << QByteArray("/api350/v1/images/images");
    QTest::newRow("blank name") << QByteArray("/api350/v1/images/%20%20");
    QTest::newRow("subfolder") << QByteArray("/api350/v1/images/sub");
}

void TestHttpFiles::uploadRefusedNames()
{
    QFETCH(QByteArray, path);
    QVERIFY(QDir(images()).mkdir(QStringLiteral("sub")));
    // Both snapshots are taken after "sub" is made and before the request. The parent folder is
    // compared as well, because a name that climbed out of the images folder would leave its file
    // there.
    const QStringList before = QDir(images()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QStringList outside = QDir(images() + QStringLiteral("/..")).entryList();

    const Response r = RawClient::request(port_, post(path, "picture"));
    QCOMPARE(r.status, 400);
    QCOMPARE(r.body, errorBody(400, "Bad Request"));
    QCOMPARE(QDir(images()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(QDir(images() + QStringLiteral("/..")).entryList(), outside);
}

void TestHttpFiles::uploadOpenFails()
{
    // A long name is no failure.
    const QByteArray name(250, 'n');
    // 250 bytes fit the limit of 255 usual for a file name on Linux, but leave just five to spare.
    // An upload written first under this name plus a longer temporary suffix would fail here.
    QCOMPARE(RawClient::request(port_, post("/api350/v1/images/" + name, "picture")).status, 200);
    QCOMPARE(readFile(images() + QLatin1Char('/') + QLatin1String(name)), QByteArray("picture"));

    // A file in the folder's place: nothing can be opened inside it, for any user.
    const QString folder = images();
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(writeFile(folder, "not a folder"));
    LogCapture log;
    // The capture is created before the request so that it sees what the server logs while
    // answering. The blocking file is removed before the first comparison, because a failed
    // comparison returns at once and would leave it in place.
    const Response r = RawClient::request(port_, post("/api350/v1/images/logo.png", "picture"));
    QFile::remove(folder);
    QCOMPARE(r.status, 403);
    QCOMPARE(r.body, errorBody(403, "Forbidden"));
    bool logged = false;
    // The failure must be logged as critical and name the file, so that the cause can be found
    // from the log and not just from the client's 403.
    for (const LogCapture::Line &line : log.lines()) {
        logged =
            logged || (line.type == QtCriticalMsg && line.text.contains(QLatin1String("logo.png")));
    }
    QVERIFY(logged);
}

void TestHttpFiles::uploadWriteFailsKeepsFile()
{
    const QString target = images() + QStringLiteral("/logo.png");
    const QByteArray old = pngBytes(300);
    QVERIFY(writeFile(target, old));

    // Files of this process may not grow past 4096 bytes while the upload runs: the write
    // fails as on a full disk.
    rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error instead, which is the case under test. It therefore has to be set
    // before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit is lowered. The hard one keeps its value, so the process may raise the
    // soft limit again without privileges.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // No comparison may stand between this request and the two restoring calls: a failed one would
    // return from the function and leave the whole process limited. The 9000 bytes sent pass the
    // limit of 4096, while the old file of 300 stays well below it.
    const Response r =
        RawClient::request(port_, post("/api350/v1/images/logo.png", pngBytes(9000)));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(r.status, 500);
    QCOMPARE(r.body, errorBody(500, "Internal Server Error"));
    // The old content must survive whole and no partial file may remain beside it, so a failed
    // upload can neither cut nor replace the stored picture.
    QCOMPARE(readFile(target), old);
    QCOMPARE(QDir(images()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("logo.png")});
}

// The three paths must reach the same file: blanks at the end of the name are dropped and "%2E" is
// decoded to a dot. The picture has the largest size an upload may have, so a download has to
// deliver it without loss.
void TestHttpFiles::downloadFile()
{
    const QByteArray bytes = pngBytes(262144);
    QVERIFY(writeFile(images() + QStringLiteral("/logo.png"), bytes));
    for (const QByteArray &path :
         {QByteArray("/api350/v1/images/logo.png"), QByteArray("/api350/v1/images/logo.png%20%20"),
          QByteArray("/api350/v1/images/logo%2Epng")}) {
        const Response r = RawClient::request(port_, authGet(path));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, bytes);
        QCOMPARE(r.header("Content-Type"), QByteArray("image/png"));
        QCOMPARE(r.header(NOSNIFF), QByteArray("nosniff"));
        QCOMPARE(r.header(CSP), QByteArray("sandbox"));
        QVERIFY(!r.hasHeader(CORS_CREDENTIALS));
    }
    const Response missing = RawClient::request(port_, authGet("/api350/v1/images/none.png"));
    QCOMPARE(missing.status, 404);
    QCOMPARE(missing.body, errorBody(404, "Not Found"));
    QVERIFY(!missing.hasHeader(NOSNIFF));
}

// These names get 404 where uploads of refused names get 400. The second row would lead back to
// the stored logo.png if backslashes were taken as separators, so its 404 cannot be explained by a
// missing picture.
void TestHttpFiles::downloadRefusedNames_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("backslash") << QByteArray("/api350/v1/images/..%5Cx");
    QTest::newRow("backslash to a file") << QByteArray("/api350/v1/images/..%5Cimages%5Clogo.png");
    QTest::newRow("parent") << QByteArray("/api350/v1/images/..");
    QTest::newRow("link to a file") << QByteArray("/api350/v1/images/link.png");
    QTest::newRow("link to a folder") << QByteArray("/api350/v1/images/outside");
    QTest::newRow("dangling link") << QByteArray("/api350/v1/images/gone.png");
}

// QFile::link() does not replace an existing entry, so the links can be made for each row only
// because init() has emptied the folder. The answer must be the same as for a picture that does
// not exist, which keeps a client from learning that a link is there.
void TestHttpFiles::downloadRefusedNames()
{
    QFETCH(QByteArray, path);
    QVERIFY(writeFile(images() + QStringLiteral("/logo.png"), "picture"));
    const QString secret = outside_.filePath(QStringLiteral("secret.png"));
    QVERIFY(writeFile(secret, "secret"));
    QVERIFY(QFile::link(secret, images() + QStringLiteral("/link.png")));
    QVERIFY(QFile::link(outside_.path(), images() + QStringLiteral("/outside")));
    QVERIFY(QFile::link(outside_.filePath(QStringLiteral("none")),
                        images() + QStringLiteral("/gone.png")));

    const Response r = RawClient::request(port_, authGet(path));
    QCOMPARE(r.status, 404);
    QCOMPARE(r.body, errorBody(404, "Not Found"));
}

void TestHttpFiles::jsonListing_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("lower case") << QByteArray("/api350/v1/images/list.json");
    QTest::newRow("upper case") << QByteArray("/api350/v1/images/LIST.JSON");
    QTest::newRow("mixed case, query") << QByteArray("/api350/v1/images/List.Json?x=1");
}

void TestHttpFiles::jsonListing()
{
    QFETCH(QByteArray, path);
    const QByteArray logo = pngBytes(262144);
    QVERIFY(writeFile(images() + QStringLiteral("/logo.png"), logo));
    QVERIFY(writeFile(images() + QStringLiteral("/a b#1.png"), "x"));
    // A stored file of that name never takes the listing's place.
    QVERIFY(writeFile(images() + QStringLiteral("/list.json"), "[1]"));
    QVERIFY(writeFile(images() + QStringLiteral("/.hidden"), "x"));
    QVERIFY(QDir(images()).mkdir(QStringLiteral("sub")));
    // The link points to a listed picture inside the same folder and must still be left out, as
    // must the hidden file and the subfolder.
    QVERIFY(QFile::link(images() + QStringLiteral("/logo.png"),
                        images() + QStringLiteral("/alias.png")));

    const Response r = RawClient::request(port_, authGet(path));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(r.header(CORS_CREDENTIALS), QByteArray("true"));
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    QVERIFY(doc.isArray());
    QCOMPARE(r.body, doc.toJson(QJsonDocument::Indented));

    const QString base = QStringLiteral("http://127.0.0.1:%1/api350/v1/images/").arg(port_);
    // The map sorts the entries by name, so the checks do not depend on the order in which the
    // server lists the files.
    QMap<QString, QJsonObject> entries;
    for (const QJsonValue &value : doc.array())
        entries.insert(value.toObject().value("name").toString(), value.toObject());
    QCOMPARE(entries.keys(), QStringList({"a b#1.png", "list.json", "logo.png"}));
    const QJsonObject entry = entries.value("logo.png");
    QCOMPARE(entry.keys(), QStringList({"name", "size", "url"}));
    QCOMPARE(entry.value("size").toInteger(), qint64(262144));
    QCOMPARE(entry.value("url").toString(), base + QStringLiteral("logo.png"));
    // The blank becomes "%20" and the hash sign "%23". Left as it is, the hash sign would start a
    // fragment and cut the name down to "a b".
    QCOMPARE(entries.value("a b#1.png").value("url").toString(),
             base + QStringLiteral("a%20b%231.png"));

    // Each url fetches its file.
    for (const QJsonObject &e : entries) {
        // The url of this entry answers with the listing and not with the stored "[1]", so its
        // content cannot be compared with the file.
        if (e.value("name") == QLatin1String("list.json"))
            continue;
        // The path is taken fully encoded, because a decoded one would put a bare blank into the
        // request line and break it apart.
        const QUrl url(e.value("url").toString());
        const Response file =
            RawClient::request(port_, authGet(url.path(QUrl::FullyEncoded).toUtf8()));
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body, readFile(images() + QLatin1Char('/') + e.value("name").toString()));
    }
}

void TestHttpFiles::htmlListing_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("folder") << QByteArray("/api350/v1/images/");
    QTest::newRow("route word") << QByteArray("/api350/v1/images");
    QTest::newRow("route word as name") << QByteArray("/api350/v1/images/images");
}

void TestHttpFiles::htmlListing()
{
    QFETCH(QByteArray, path);
    QVERIFY(writeFile(images() + QStringLiteral("/<b>.png"), "x"));
    QVERIFY(QDir(images()).mkdir(QStringLiteral("sub")));
    QVERIFY(writeFile(images() + QStringLiteral("/sub/inner.png"), "x"));

    const Response r = RawClient::request(port_, authGet(path));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("text/html"));
    QCOMPARE(r.header(CORS_CREDENTIALS), QByteArray("true"));

    // The path is appended after arg() has run, so it is never searched for placeholders. For
    // "/api350/v1/images" a slash is added at the end, which makes the links below point into the
    // folder; a path that has one already stays as it is.
    QString base = QStringLiteral("http://127.0.0.1:%1").arg(port_) + QString::fromLatin1(path);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The page is compared as a whole, so order, blanks and line breaks all count. In the
    // picture's line a single arg() call fills "%1" and leaves the "%3" of "%3C" and "%3E" alone,
    // since it replaces the lowest numbered placeholder; a second arg() would destroy them. The
    // name is percent-encoded in the links and HTML-escaped in the text, and nothing from "sub" is
    // listed.
    const QStringList expected = {
        QStringLiteral("<html><head>"),
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"),
        QStringLiteral("</head><body>"),
        CannedRegister::status().modelData().toHtml(false),
        QStringLiteral("<h3 align=\"center\"> %1*</h3>").arg(base),
        QStringLiteral("<p><img src=\"%1%3Cb%3E.png\" width=\"64\" height=\"64\">  "
                       "<a href=\"%1%3Cb%3E.png\">&lt;b&gt;.png</a></p>")
            .arg(base),
        QStringLiteral("</body></html>"),
    };
    QCOMPARE(QString::fromUtf8(r.body), expected.join(QLatin1Char('\n')));
    QVERIFY(r.body.contains("<h1 align=\"center\">TOLVA-7</h1>"));
}

void TestHttpFiles::emptyFolder()
{
    const Response json = RawClient::request(port_, authGet("/api350/v1/images/list.json"));
    QCOMPARE(json.status, 200);
    // array() also gives an empty array for a document that is no array, so the kind is checked
    // first; otherwise an error object would pass as an empty listing.
    QVERIFY(QJsonDocument::fromJson(json.body).isArray());
    QVERIFY(QJsonDocument::fromJson(json.body).array().isEmpty());

    const Response html = RawClient::request(port_, authGet("/api350/v1/images/"));
    QCOMPARE(html.status, 200);
    QVERIFY(!html.body.contains("<p><img"));
    QVERIFY(html.body.endsWith(
        QStringLiteral("<h3 align=\"center\"> http://127.0.0.1:%1/api350/v1/images/*</h3>\n"
                       "</body></html>")
            .arg(port_)
            .toUtf8()));

    // A query with markup in it comes back escaped.
    const Response query = RawClient::request(port_, authGet("/api350/v1/images/?a=%3Cscript%3E"));
    QCOMPARE(query.status, 200);
    QVERIFY(!query.body.contains("<script>"));
}

// A link inside the folder is followed neither for reading nor for writing. After the refused
// upload the target keeps its bytes and the link is still a link, so the upload has not replaced
// it with a file either.
void TestHttpFiles::symbolicLinks()
{
    const QString secret = outside_.filePath(QStringLiteral("target.png"));
    QVERIFY(writeFile(secret, "outside"));
    QVERIFY(QFile::link(secret, images() + QStringLiteral("/link.png")));

    QCOMPARE(RawClient::request(port_, authGet("/api350/v1/images/link.png")).status, 404);
    const Response up = RawClient::request(port_, post("/api350/v1/images/link.png", "changed"));
    QCOMPARE(up.status, 400);
    QCOMPARE(readFile(secret), QByteArray("outside"));
    QVERIFY(QFileInfo(images() + QStringLiteral("/link.png")).isSymLink());

    // Neither listing shows the link.
    const Response json = RawClient::request(port_, authGet("/api350/v1/images/list.json"));
    QVERIFY(QJsonDocument::fromJson(json.body).array().isEmpty());
    const Response html = RawClient::request(port_, authGet("/api350/v1/images/"));
    QVERIFY(!html.body.contains("link.png"));
}

// A "bb" body is passed on unchanged up to its first NUL, while a "txt" body is wrapped line by
// line. "a\r\nb\r\n" splits at the line feeds into "a\r", "b\r" and an empty last piece; the
// carriage returns stay, and the empty piece becomes four blanks. The suffix is matched without
// regard to case.
void TestHttpFiles::printJob_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    QTest::newRow("bb") << QByteArray("/api350/v1/print/job.bb")
                        << QByteArray("[b]Итог[/b]\n[img name=logo][/img]")
                        << QStringLiteral("[b]Итог[/b]\n[img name=logo][/img]");
    // The size 5 is given explicitly because the constructor would otherwise stop at the NUL, and
    // the request would hold no more than "ab".
    QTest::newRow("BB, cut at NUL")
        << QByteArray("/api350/v1/print/x.BB") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    QTest::newRow("empty bb") << QByteArray("/api350/v1/print/x.bb") << QByteArray() << QString();
    QTest::newRow("txt") << QByteArray("/api350/v1/print/job.txt") << QByteArray("a\n\nb")
                         << QStringLiteral("[left]a[/left]\n[left]    [/left]\n[left]b[/left]");
    QTest::newRow("TXT with CR LF")
        << QByteArray("/api350/v1/print/job.TXT") << QByteArray("a\r\nb\r\n")
        << QStringLiteral("[left]a\r[/left]\n[left]b\r[/left]\n"
                          "[left]    [/left]");
    QTest::newRow("empty txt") << QByteArray("/api350/v1/print/job.Txt") << QByteArray()
                               << QStringLiteral("[left]    [/left]");
    QTest::newRow("encoded suffix")
        << QByteArray("/api350/v1/print/job%2Ebb") << QByteArray("x") << QStringLiteral("x");
}

void TestHttpFiles::printJob()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);

    // Read before the request is sent, so that prints of earlier rows are not counted.
    const int before = register_.takenCount();
    const Response r = RawClient::request(port_, post(path, body));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header(CORS_CREDENTIALS), QByteArray("true"));
    // The stand-in refuses the print: the answer carries its code and message under 200.
    QCOMPARE(jsonOf(r).keys(), QStringList({"message", "result"}));
    QCOMPARE(jsonOf(r).value("result").toInt(), int(CoreApiConst::ErrUnsupportedCommand));

    const QList<CoreTransaction> prints = printsSince(before);
    QCOMPARE(prints.size(), 1);
    // The whole map is compared, so an additional parameter next to "bbcode" would fail the test
    // as well.
    QCOMPARE(prints.first().params(), QVariantMap({{QStringLiteral("bbcode"), text}}));
}

// The options of the query end up in the transaction: the blanks around the external id are
// trimmed, and neither printing of the result nor the raw form is asked for. The credentials that
// opened the route are passed on as those of the cashier, and a uid is present although the
// request names none.
void TestHttpFiles::printQueryAndCashier()
{
    const int before = register_.takenCount();
    const Response r = RawClient::request(
        port_, post("/api350/v1/print/job.bb?ExternalId=%20job-1%20&silent=1&raw=1", "x"));
    QCOMPARE(r.status, 200);
    // Not the raw form: the route always answers the plain result envelope.
    QVERIFY(!jsonOf(r).contains("uid"));
    const QList<CoreTransaction> prints = printsSince(before);
    QCOMPARE(prints.size(), 1);
    const CoreTransaction &t = prints.first();
    QCOMPARE(t.externalId(), QStringLiteral("job-1"));
    QVERIFY(!t.printResult());
    QVERIFY(!t.toExt());
    QCOMPARE(t.cashierLogin(), CannedRegister::LOGIN);
    QCOMPARE(t.cashierPassword(), CannedRegister::PASSWORD);
    QVERIFY(!t.uid().isEmpty());
}

// A wrong method gets the same 404 as an unknown suffix, not a 405. "bbcode" must not pass for
// "bb", so the suffix has to match as a whole.
void TestHttpFiles::printNothingSent_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("bbcode suffix")
        << QByteArray("POST") << QByteArray("/api350/v1/print/job.bbcode");
    QTest::newRow("no suffix") << QByteArray("POST") << QByteArray("/api350/v1/print/job");
    QTest::newRow("GET bb") << QByteArray("GET") << QByteArray("/api350/v1/print/job.bb");
    QTest::newRow("PUT bb") << QByteArray("PUT") << QByteArray("/api350/v1/print/job.bb");
    QTest::newRow("DELETE file") << QByteArray("DELETE") << QByteArray("/api350/v1/images/x.png");
    QTest::newRow("PUT folder") << QByteArray("PUT") << QByteArray("/api350/v1/images/");
    QTest::newRow("PUT route word") << QByteArray("PUT") << QByteArray("/api350/v1/images");
}

void TestHttpFiles::printNothingSent()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    const int before = register_.takenCount();
    const Response r = RawClient::request(
        port_, request(method, path, authHeader() + "Content-Length: 1\r\n", "x"));
    QCOMPARE(r.status, 404);
    QCOMPARE(r.body, errorBody(404, "Not Found"));
    // The answer alone would not show a job sent or a file stored before the refusal, so the
    // register and the folder are both checked.
    QVERIFY(printsSince(before).isEmpty());
    QVERIFY(QDir(images()).entryList(QDir::Files).isEmpty());
}

// These rows call the wrapping directly, without a request. A lone line feed separates two empty
// lines, so it gives two blocks of four blanks, while a carriage return does not split a line.
void TestHttpFiles::wrapText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wrapped");
    QTest::newRow("one line") << QStringLiteral("abc") << QStringLiteral("[left]abc[/left]");
    QTest::newRow("two blanks") << QStringLiteral("\n")
                                << QStringLiteral("[left]    [/left]\n[left]    [/left]");
    QTest::newRow("CR alone stays")
        << QStringLiteral("a\rb") << QStringLiteral("[left]a\rb[/left]");
}

void TestHttpFiles::wrapText()
{
    QFETCH(QString, text);
    QFETCH(QString, wrapped);
    QCOMPARE(PrintHttpWorker::wrapText(text), wrapped);
}

// Four paths with two methods each make eight rows, covering a single picture, both forms of the
// folder and the print route.
void TestHttpFiles::withoutCredentials_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    for (const QByteArray &path :
         {QByteArray("/api350/v1/images/logo.png"), QByteArray("/api350/v1/images"),
          QByteArray("/api350/v1/images/"), QByteArray("/api350/v1/print/job.txt")}) {
        QTest::newRow(("GET " + path).constData()) << QByteArray("GET") << path;
        QTest::newRow(("POST " + path).constData()) << QByteArray("POST") << path;
    }
}

void TestHttpFiles::withoutCredentials()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    const int before = register_.takenCount();
    const Response r =
        RawClient::request(port_, request(method, path, "Content-Length: 7\r\n", "picture"));
    QCOMPARE(r.status, 401);
    QCOMPARE(r.body, errorBody(401, "DOSTUP ZAPRESCHEN"));
    QCOMPARE(r.header("WWW-Authenticate"), BaseHttpWorker::AUTH_CHALLENGE);
    // The total count is compared here, not just the prints, so a request without credentials may
    // not cause a register operation of any kind.
    QCOMPARE(register_.takenCount(), before);
    QVERIFY(QDir(images()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(TestHttpFiles)
#include "tst_httpfiles.moc"
