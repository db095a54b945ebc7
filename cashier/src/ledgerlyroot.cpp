/*
 * Sets up the cashier process and runs it. runLedgerlyRoot builds the root, which creates the
 * QApplication, then calls init for the log and the translators, opens the main window and enters
 * the event loop. The order matters: the folder pattern is set before a path is asked for, and the
 * application object exists before the first window. rootInstance is the shared state by which a
 * second start is refused.
 */
#include "ledgerlyroot.h"

#include "utils/appdirectories.h"
#include "utils/localizationmanager.h"
#include "utils/loggermanager.h"
#include "utils/loghelpers.h"
#include "widgets/ledgerlymainwindow.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTextCodec>
#include <QTranslator>

namespace {

// Not an owner: the constructor sets it and the destructor clears it.
LedgerlyRoot *rootInstance = nullptr;

} // namespace

// The resources live in the static library: the program and the tests pull them in here.
// Outside any namespace, as the resource initializer demands.
static void initResources()
{
    Q_INIT_RESOURCE(ledgerly);
    // Qt's own Russian translations, copied from the system's at build time.
    Q_INIT_RESOURCE(ledgerlytranslations);
}

const QString LedgerlyRoot::ORGANIZATION_NAME = QStringLiteral("Kelvo");
const QString LedgerlyRoot::ORGANIZATION_DOMAIN = QStringLiteral("kelvo.invalid");
const QString LedgerlyRoot::APPLICATION_VERSION = QStringLiteral("1.2.3");
const QString LedgerlyRoot::ROOT_PATTERN = QStringLiteral("%1/kelvo/ledgerly/");

// argc comes by reference because QApplication keeps a reference to it; argc and argv must outlive
// the application object.
LedgerlyRoot::LedgerlyRoot(int &argc, char **argv, const char *applicationName)
    : QObject(nullptr)
{
    AppDirectories::setRootPattern(ROOT_PATTERN);
    rootInstance = this;
    initResources();
    // Qt 6 always scales for high DPI; the attribute that asked for it is gone.
    new QApplication(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(applicationName));
    QCoreApplication::setOrganizationDomain(ORGANIZATION_DOMAIN);
    QCoreApplication::setOrganizationName(ORGANIZATION_NAME);
    QCoreApplication::setApplicationVersion(APPLICATION_VERSION);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/logo.png")));
    // The version is written out here as well as in APPLICATION_VERSION, so the two must be
    // changed together.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Кассовый терминал Кельво")
                                               + QStringLiteral(" [Версия ")
                                               + QStringLiteral("1.2.3") + QStringLiteral("]"));
}

LedgerlyRoot::~LedgerlyRoot()
{
    // A root that is not the registered one leaves the pointer alone.
    if (rootInstance == this)
        rootInstance = nullptr;
}

bool LedgerlyRoot::init()
{
    LocalizationManager::addLocalisation(QStringLiteral("ledgerly"));
    LoggerManager::setDebugOuts(LoggerManager::DebugOuts::fromInt(3));
    LoggerManager::setKeepLogHandlers(true);
    LoggerManager::initLog(AppDirectories().logsPath(), 7, true, QtDebugMsg);

    // Qt asks the translator installed last first. The prepends give qtmultimedia, qt, qtbase and
    // then the program's own names, so the program's texts win over Qt's.
    QStringList names = LocalizationManager::localisations();
    names.prepend(QStringLiteral("qtbase"));
    names.prepend(QStringLiteral("qt"));
    names.prepend(QStringLiteral("qtmultimedia"));
    QLocale::setDefault(QLocale::system());
    const QString folder = AppDirectories().translations();
    for (const QString &name : names) {
        // A translation that is missing is skipped: the texts stand in Russian in the source.
        auto *translator = new QTranslator(this);
        // For a Russian system the name "qtbase" leads to files such as "qtbase_ru.qm" in the
        // folder.
        if (translator->load(QLocale::system(), name, QStringLiteral("_"), folder,
                             QStringLiteral(".qm")))
            QCoreApplication::installTranslator(translator);
    }
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    qWarning().noquote() << QCoreApplication::applicationName()
                         << QCoreApplication::organizationName()
                         << QCoreApplication::organizationDomain() << logtab
                         << QCoreApplication::applicationVersion() << QLocale();
    return true;
}

void LedgerlyRoot::startUi()
{
    auto *window = new LedgerlyMainWindow(nullptr);
    window->setWindowTitle(QString());
    window->showMaximized();
}

// Calls neither init nor release: a caller that uses this path runs init before it and release
// after it.
int LedgerlyRoot::run()
{
    startUi();
    return QApplication::exec();
}

void LedgerlyRoot::release()
{
    LoggerManager::releaseLog();
}

LedgerlyRoot *LedgerlyRoot::instance()
{
    return rootInstance;
}

int runLedgerlyRoot(int &argc, char **argv, const char *applicationName)
{
    // Checked before a root is built, since a process may hold only one application object.
    if (LedgerlyRoot::instance())
        return -1;
    LedgerlyRoot root(argc, argv, applicationName);
    if (!root.init())
        return -1;
    // startUi is a private slot, so this free function calls it by name; the direct connection
    // runs it at once, before the loop starts.
    QMetaObject::invokeMethod(&root, "startUi", Qt::DirectConnection);
    const int result = QApplication::exec();
    LoggerManager::releaseLog();
    return result;
}
