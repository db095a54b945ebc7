/*
 * Checks that LocalizationManager keeps one process-wide set of names, free of duplicates and
 * usable from several threads. The functions share that state and run in the order declared: the
 * second counts on the three names the first leaves behind.
 */
#include <QtTest>

#include "utils/localizationmanager.h"

#include <QThreadPool>

class TestLocalizationManager : public QObject
{
    Q_OBJECT
private slots:
    void registry();
    void concurrentRegistration();
};

void TestLocalizationManager::registry()
{
    QVERIFY(LocalizationManager::localisations().isEmpty());

    LocalizationManager::addLocalisation("tolvadaemon");
    LocalizationManager::addLocalisation("tolvadaemon");
    QCOMPARE(LocalizationManager::localisations(), QStringList{"tolvadaemon"});

    LocalizationManager::addLocalisations({});
    QCOMPARE(LocalizationManager::localisations().size(), 1);

    LocalizationManager::addLocalisations({"ledgerly", "quillon", "ledgerly", "tolvadaemon"});
    QStringList names = LocalizationManager::localisations();
    // Sorted because the order of the names is not part of what is checked.
    names.sort();
    QCOMPARE(names, (QStringList{"ledgerly", "quillon", "tolvadaemon"}));
}

void TestLocalizationManager::concurrentRegistration()
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    for (int t = 0; t < 4; ++t) {
        pool.start([t] {
            for (int i = 0; i < 500; ++i) {
                LocalizationManager::addLocalisation(QStringLiteral("name%1").arg(i % 100));
                LocalizationManager::addLocalisations({QStringLiteral("thread%1").arg(t)});
                LocalizationManager::localisations();
            }
        });
    }
    pool.waitForDone();
    const QStringList names = LocalizationManager::localisations();
    // The three names from registry(), name0 to name99 registered by all four tasks but kept once,
    // and one threadN per task: 107. A lost or doubled insertion changes the count.
    QCOMPARE(names.size(), 3 + 100 + 4);
}

QTEST_APPLESS_MAIN(TestLocalizationManager)
#include "tst_localizationmanager.moc"
