# One line a test, sorted: tolva_add_ledgerly_test(<name> SOURCES ...), then
# tolva_use_daemon_fixture(<name>) for a test on DaemonFixture.
tolva_add_ledgerly_test(tst_ledgerlyhandlerlife SOURCES tst_ledgerlyhandlerlife.cpp)
tolva_use_daemon_fixture(tst_ledgerlyhandlerlife)
tolva_add_ledgerly_test(tst_ledgerlyhandlers SOURCES tst_ledgerlyhandlers.cpp)
tolva_use_daemon_fixture(tst_ledgerlyhandlers)
tolva_add_ledgerly_test(tst_ledgerlyregwrapper SOURCES tst_ledgerlyregwrapper.cpp support/handlerrecorder.h)
tolva_add_ledgerly_test(tst_ledgerlyrequests SOURCES tst_ledgerlyrequests.cpp support/handlerrecorder.h)
tolva_use_daemon_fixture(tst_ledgerlyrequests)
tolva_add_ledgerly_test(tst_ledgerlyroot SOURCES tst_ledgerlyroot.cpp)
target_compile_definitions(tst_ledgerlyroot PRIVATE LEDGERLY_PATH="$<TARGET_FILE:ledgerly>")
add_dependencies(tst_ledgerlyroot ledgerly)
tolva_add_ledgerly_test(tst_ledgerlywrappers SOURCES tst_ledgerlywrappers.cpp)
