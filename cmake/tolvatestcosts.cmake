# The tests that run longest, each with its time in seconds in a cold run on two cores. CTest
# starts the tests of the highest COST first, so that under ctest -j the long ones run beside
# the many short ones instead of last and alone. A test not listed counts as 0 until the build
# folder holds times of its own (Testing/Temporary/CTestCostData.txt).
set(TOLVA_TEST_COSTS
    tst_receiptscontroller 199
    tst_daemonchaos 71
    tst_daemonload 65
    tst_ledgerlymarked 49
    tst_frworkingthread 49
    tst_daemonrecovery 43
    tst_daemonclients 38
    tst_exchangeworkers 33
    tst_servicefirmware 27
    tst_frlink 27
)
