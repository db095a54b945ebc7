# One line a test, sorted: tolva_add_ledgerly_test(<name> SOURCES ...), then
# tolva_use_daemon_fixture(<name>) for a test on DaemonFixture.
tolva_add_ledgerly_test(tst_ledgerlywrappers SOURCES tst_ledgerlywrappers.cpp)
tolva_add_ledgerly_test(tst_ledgerlyhandlers SOURCES tst_ledgerlyhandlers.cpp)
tolva_use_daemon_fixture(tst_ledgerlyhandlers)
