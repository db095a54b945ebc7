# The tests that run longest, each with its time in seconds in a cold run on two cores. CTest
# starts the tests of the highest COST first, so that under ctest -j the long ones run beside
# the many short ones instead of last and alone. A test not listed counts as 0 until the build
# folder holds times of its own (Testing/Temporary/CTestCostData.txt).
set(TOLVA_TEST_COSTS
    tst_receiptscontroller 204
    tst_daemonrecovery 146
    tst_daemonchaos 113
    tst_daemonclients 95
    tst_apidocs 90
    tst_daemonload 72
    tst_daemonrepeats 54
    tst_ledgerlymarked 52
    tst_ledgerlylostanswer 60
    tst_frworkingthread 51
    tst_reportscontroller_Europe_Moscow 35
    tst_reportscontroller_UTC 34
    tst_exchangeworkers 33
    tst_servicefirmware 28
    tst_frlink 28
)
