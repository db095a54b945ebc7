// Program records, the manifest and the wrapper's folders: the file-name rules of both
// platforms, what a manifest entry becomes, which entries are dropped, and the manifest file
// rewritten from the built-in default before every reading.
#include "srvmanifest/exeinstance.h"
#include "srvmanifest/srvmanifest.h"
#include "utils/appdirectories.h"
#include "utils/wrapperdirectories.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Only the nine permission bits, without the file type. A path that cannot be read gives 0, which
// none of the expected modes equals, so a missing file fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// True only when every byte was taken and the mode was set. Truncating keeps the mode of a file
// that already exists, so the permissions are set explicitly afterwards, for new and old files
// alike.
bool writeFile(const QString &path, const QByteArray &bytes,
               QFileDevice::Permissions permissions = QFileDevice::ReadOwner
                                                      | QFileDevice::WriteOwner)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

// Mode 0700. The execute bit is what separates "prog" from "plain", which gets the default 0600.
const QFileDevice::Permissions EXECUTABLE =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

// Qt Test calls init() before every test function and again before every data row, so no row sees
// files of another. A _data function runs before the init() of its rows and therefore cannot use
// dir_ or bin_.
class TestSrvManifest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void exeFileName_data();
    void exeFileName();
    void fullPathAndFolders();
    void recordValueType();
    void entries_data();
    void entries();
    void badManifest_data();
    void badManifest();
    void editedManifestReadsAsDefault();
    void builtInManifests();
    void wrapperFolders();

private:
    // A manifest in the temporary folder as the default, read through SrvManifest.
    SrvManifest read(const QByteArray &json);

    // Owns all files of the current run; replacing it in init() deletes the folder before.
    std::unique_ptr<QTemporaryDir> dir_;
    // Lies inside dir_, so it is valid only until the next init().
    QString bin_;
};

void TestSrvManifest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    bin_ = dir_->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin_));
    // "cfg" is made here, "run" and "work" are not: entries() checks that reading a manifest makes
    // "run" itself.
    QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("cfg"))));
    // Three candidates for a manifest name: "prog" can be run, "plain" lacks the execute bit and
    // "folder" is a directory. Only the first may survive the reading.
    QVERIFY(writeFile(bin_ + QStringLiteral("/prog"), "#!/bin/sh\n", EXECUTABLE));
    QVERIFY(writeFile(bin_ + QStringLiteral("/plain"), "text"));
    QVERIFY(QDir().mkpath(bin_ + QStringLiteral("/folder")));
    // A program of the wrapper's own folder (the test's), as a manifest without folders finds.
    QVERIFY(QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/wrapchild"))
                .isExecutable());
}

SrvManifest TestSrvManifest::read(const QByteArray &json)
{
    // The file stays in dir_ after the call, so editedManifestReadsAsDefault() can build a second
    // manifest from the same default.
    const QString source = dir_->filePath(QStringLiteral("default.json"));
    writeFile(source, json);
    return SrvManifest(source, dir_->filePath(QStringLiteral("cfg/proc.manifest")),
                       dir_->filePath(QStringLiteral("work")),
                       dir_->filePath(QStringLiteral("run")));
}

// On Windows ".exe" is added unless the name already has it in whatever case. Blanks around the
// name are kept and do not cause a second ending, and an empty name becomes ".exe". On Linux the
// name passes unchanged.
void TestSrvManifest::exeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("Tool, Windows") << "Tool" << true << "Tool.exe";
    QTest::newRow("TOOL.EXE, Windows") << "TOOL.EXE" << true << "TOOL.EXE";
    QTest::newRow("blanks, Windows") << " tool.exe " << true << " tool.exe ";
    QTest::newRow("empty, Windows") << "" << true << ".exe";
    QTest::newRow("Tool, Linux") << "Tool" << false << "Tool";
    QTest::newRow("TOOL.EXE, Linux") << "TOOL.EXE" << false << "TOOL.EXE";
    QTest::newRow("blanks, Linux") << " tool.exe " << false << " tool.exe ";
}

void TestSrvManifest::exeFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, windows);
    QFETCH(QString, fileName);
    QCOMPARE(ExeInstance::exeFileName(name, windows), fileName);
    ExeInstance record;
    // The call without a platform argument is compared with the plain name in the Windows rows
    // too, as the build decides there and not the row.
    record.setName(name);
    // This build follows the Linux rule.
    QCOMPARE(record.exeFileName(), name);
}

void TestSrvManifest::fullPathAndFolders()
{
    ExeInstance record;
    record.setName(QStringLiteral("prog"));
    record.setExePath(bin_);
    record.setWorkDir(QStringLiteral("/tmp/x"));
    QCOMPARE(record.fullPath(), bin_ + QStringLiteral("/prog"));
    QCOMPARE(record.nativeFullPath(), bin_ + QStringLiteral("/prog"));
    QCOMPARE(record.workDir(), QStringLiteral("/tmp/x"));
    // Valid because bin_ holds an executable "prog"; the working folder "/tmp/x" is not made by
    // the test and does not count.
    QVERIFY(record.isValid());
    // Never set above, so this is the default of a new record.
    QVERIFY(record.restartOnExit());

    // A record needs both parts: a name without a folder is invalid, and so is a folder without a
    // name.
    ExeInstance noFolder;
    noFolder.setName(QStringLiteral("prog"));
    QVERIFY(!noFolder.isValid());
    ExeInstance noName;
    noName.setExePath(bin_);
    QVERIFY(!noName.isValid());
}

void TestSrvManifest::recordValueType()
{
    ExeInstance a;
    a.setName(QStringLiteral("prog"));
    a.setParams({QStringLiteral("1"), QStringLiteral("2")});
    ExeInstance b = a;
    QCOMPARE(b, a);
    // The same two params in the other order make a different record.
    b.setParams({QStringLiteral("2"), QStringLiteral("1")});
    QVERIFY(b != a);
    // From here on b is moved from and is not read again.
    ExeInstance c = std::move(b);
    QCOMPARE(c.params(), QStringList({"2", "1"}));
    // With the params equal again, the restart flag is the only difference left, so the next
    // comparison shows that it takes part in equality.
    c.setParams(a.params());
    c.setRestartOnExit(false);
    QVERIFY(c != a);
    // c had the flag off and a had it on; finding it off in a proves the exchange.
    c.swap(a);
    QVERIFY(!a.restartOnExit());
}

// "@BIN@" and "@WORK@" stand for folders that do not exist yet while the rows are built; entries()
// fills them in.
void TestSrvManifest::entries_data()
{
    QTest::addColumn<QByteArray>("json");
    // name, exePath, workDir and params of each entry read, joined by "|".
    QTest::addColumn<QStringList>("expected");
    // Fixed for the whole process, so it can go into the row directly.
    const QString wrapperDir = QCoreApplication::applicationDirPath();
    QTest::newRow("own folder, default folder")
        << QByteArray(R"({"defaultExePath": "@BIN@", "services": [{"name": "prog"}]})")
        << QStringList{"prog|@BIN@|@WORK@|"};
    // A null default folder and an entry without "exePath" lead to the folder of the running
    // program.
    QTest::newRow("no folders at all: the wrapper's")
        << QByteArray(R"({"defaultExePath": null, "services": [{"name": "wrapchild"}]})")
        << QStringList{"wrapchild|" + wrapperDir + "|@WORK@|"};
    // JSON reads "\\tmp\\w" as \tmp\w, and the expected C++ literal is the same text: backslashes
    // in a working folder are not turned into slashes here.
    QTest::newRow("own exePath and workDir, backslashes")
        << QByteArray(R"({"services": [{"name": "prog", "exePath": "@BIN@",
                          "workDir": "\\tmp\\w", "description": "d"}]})")
        << QStringList{"prog|@BIN@|\\tmp\\w|"};
    // The values become "1", "true", "x" and, for null, an empty text. Joined by commas they give
    // "1,true,x,", so the last comma shows that the null kept its place.
    QTest::newRow("params converted to text") << QByteArray(R"({"defaultExePath": "@BIN@",
                          "services": [{"name": "prog", "params": [1, true, "x", null]}]})")
                                              << QStringList{"prog|@BIN@|@WORK@|1,true,x,"};
    // Of six entries only the last is left. A name can be lacking in two ways, as an empty text
    // and as a missing key, and both drop the entry.
    QTest::newRow("folder, non-executable, missing and nameless entries dropped")
        << QByteArray(R"({"defaultExePath": "@BIN@", "services": [
                          {"name": "folder"}, {"name": "plain"}, {"name": "none"}, {"name": ""},
                          {"exePath": "@BIN@"}, {"name": "prog", "params": ["a"]}]})")
        << QStringList{"prog|@BIN@|@WORK@|a"};
    // A missing "services" key means an empty list, without an error message.
    QTest::newRow("no services") << QByteArray(R"({"defaultExePath": "@BIN@"})") << QStringList();
}

void TestSrvManifest::entries()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    // Has to happen before the reading, because an entry is kept only when its program is found in
    // the real folder.
    json.replace("@BIN@", bin_.toUtf8());
    const SrvManifest manifest = read(json);
    QStringList got;
    for (const ExeInstance &record : manifest.services()) {
        // The manifests have no key for restarting, so each record keeps the default.
        QVERIFY(record.restartOnExit());
        got << QStringList{record.name(), record.exePath(), record.workDir(),
                           record.params().join(QLatin1Char(','))}
                   .join(QLatin1Char('|'));
    }
    expected.replaceInStrings(QStringLiteral("@BIN@"), bin_);
    expected.replaceInStrings(QStringLiteral("@WORK@"), dir_->filePath(QStringLiteral("work")));
    QCOMPARE(got, expected);
    QCOMPARE(manifest.defaultWorkDir(), dir_->filePath(QStringLiteral("work")));
    // The folder made before the copy.
    QVERIFY(QFileInfo(dir_->filePath(QStringLiteral("run"))).isDir());
    // Open to the owner alone.
    QCOMPARE(modeOf(dir_->filePath(QStringLiteral("run"))), mode_t(0700));
}

void TestSrvManifest::badManifest_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("missing");
    // The array and the object are never closed, so parsing fails.
    QTest::newRow("bad JSON") << QByteArray("{\"services\": [") << false;
    QTest::newRow("no default file") << QByteArray() << true;
}

void TestSrvManifest::badManifest()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, missing);
    const QString manifestPath = dir_->filePath(QStringLiteral("cfg/proc.manifest"));
    // Announced before the manifest is built, as the message comes from the constructor; if it
    // does not come, the test fails. The pattern wants the quoted manifest path, a line end,
    // fifteen blanks and a quoted, non-empty reason. The path is escaped since its dots would
    // match any character.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^\"%1\" ?\\n {15}\".+\"$")
                                                .arg(QRegularExpression::escape(manifestPath))));
    // Both cases name the target file in the message, even when it is the source that is missing.
    // Here the last argument is a folder that exists already.
    const SrvManifest manifest =
        missing ? SrvManifest(dir_->filePath(QStringLiteral("nothing.json")), manifestPath,
                              dir_->filePath(QStringLiteral("work")), dir_->path())
                : read(json);
    // A failed reading leaves an empty manifest that can still be asked, not a half-filled one.
    QVERIFY(manifest.services().isEmpty());
    QVERIFY(manifest.defaultExePath().isEmpty());
}

void TestSrvManifest::editedManifestReadsAsDefault()
{
    const QByteArray json =
        QByteArray(R"({"defaultExePath": "@BIN@", "services": [{"name": "prog"}]})")
            .replace("@BIN@", bin_.toUtf8());
    const SrvManifest first = read(json);
    const QString manifestPath = dir_->filePath(QStringLiteral("cfg/proc.manifest"));
    QCOMPARE(modeOf(manifestPath), mode_t(0600));
    QCOMPARE(first.manifestPath(), manifestPath);
    // An edit on disk, with other modes: the next construction puts the default back.
    QVERIFY(writeFile(manifestPath, R"({"services": [{"name": "plain"}]})",
                      QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The arguments are those of read(), but "default.json" is not written again. The edit left
    // the target at 0444, so the constructor has to replace a read-only file.
    const SrvManifest second(dir_->filePath(QStringLiteral("default.json")), manifestPath,
                             dir_->filePath(QStringLiteral("work")),
                             dir_->filePath(QStringLiteral("run")));
    QCOMPARE(second, first);
    // "plain" is not executable, so reading the edited file would give no services at all; one
    // service named "prog" can only come from the default.
    QCOMPARE(second.services().size(), 1);
    QCOMPARE(second.services().first().name(), QStringLiteral("prog"));
    QCOMPARE(modeOf(manifestPath), mode_t(0600));
    QFile file(manifestPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The copy is byte for byte, not the JSON written anew.
    QCOMPARE(file.readAll(), json);
}

// The resources of the real wrapper: the Windows default with its ".exe" name, and the Linux
// one this build reads, whose folder is the wrapper's own (null), not a developer's.
void TestSrvManifest::builtInManifests()
{
    for (const auto &[file, name] :
         {std::pair<const char *, const char *>{"win.queue", "tolvadaemon.exe"},
          std::pair<const char *, const char *>{"linux.queue", "tolvadaemon"}}) {
        // Read from the source tree, so the check covers both platforms' files whichever one the
        // build uses.
        QFile source(QStringLiteral(TOLVA_SOURCE_DIR "/wrapper/resources/run/") + file);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QJsonObject top = QJsonDocument::fromJson(source.readAll()).object();
        // value() of a missing key is undefined, not null, so this and the two isNull() checks
        // below demand that the key is present with an explicit null.
        QVERIFY(top.value(QStringLiteral("defaultExePath")).isNull());
        const QJsonArray services = top.value(QStringLiteral("services")).toArray();
        QCOMPARE(services.size(), 1);
        const QJsonObject entry = services.first().toObject();
        QCOMPARE(entry.value(QStringLiteral("name")).toString(), QString::fromLatin1(name));
        QVERIFY(entry.value(QStringLiteral("exePath")).isNull());
        QVERIFY(entry.value(QStringLiteral("workDir")).isNull());
        QCOMPARE(entry.value(QStringLiteral("description")).toString(),
                 QStringLiteral("Сервис ФР"));
        // A missing key would pass as well, since toArray() then gives an empty array.
        QCOMPARE(entry.value(QStringLiteral("params")).toArray().size(), 0);
    }
    QCOMPARE(WrapperDirectories::defaultManifest(true), QStringLiteral(":/run/win.queue"));
    QCOMPARE(WrapperDirectories::defaultManifest(false), QStringLiteral(":/run/linux.queue"));
    QCOMPARE(WrapperDirectories::defaultManifest(), QStringLiteral(":/run/linux.queue"));
}

void TestSrvManifest::wrapperFolders()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The root pattern is shared by the whole process. This confirms that it still has its
    // default, without which the next comparison would mean nothing.
    QCOMPARE(AppDirectories::rootPattern(),
             QString::fromLatin1(AppDirectories::DEFAULT_ROOT_PATTERN));
    QCOMPARE(AppDirectories().workDir(), data + QStringLiteral("/kelvo/fr/tolvadaemon/"));
    WrapperDirectories::useWrapperRoot();
    // These folders are under the generic data location and not in dir_, so they are not removed
    // with it.
    const QString root = data + QStringLiteral("/kelvo/fr/tolvadaemonwrapper/");
    const AppDirectories dirs;
    QCOMPARE(dirs.workDir(), root);
    // The root ends in a slash and the parts begin with one, giving
    // "tolvadaemonwrapper//cfg/proc.manifest". The comparison is by text, so the double slash
    // belongs to the expected value.
    QCOMPARE(WrapperDirectories::manifestPath(), root + QStringLiteral("/cfg/proc.manifest"));
    const QString run = WrapperDirectories::runPath();
    QCOMPARE(run, root + QStringLiteral("/run"));
    // makeFolders() is not called: building AppDirectories and asking for the paths has to be
    // enough for the folders to be there.
    for (const QString &folder : {run, dirs.logsPath(), dirs.cfgPath(), dirs.tmpLogsPath()}) {
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        QCOMPARE(modeOf(folder), mode_t(0700));
    }
    // Puts the shared pattern back for whatever uses AppDirectories later in this process.
    AppDirectories::setRootPattern(QString::fromLatin1(AppDirectories::DEFAULT_ROOT_PATTERN));
}

// Gives the tests a QCoreApplication, which applicationDirPath() needs, and no GUI.
QTEST_GUILESS_MAIN(TestSrvManifest)
#include "tst_srvmanifest.moc"
