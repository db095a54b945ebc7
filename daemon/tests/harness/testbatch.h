#pragma once

// Included before each test source of a batch program (several test programs compiled as one
// translation unit and linked into one executable, see cmake/tolvabuildtime.cmake). QtTest's
// main macros each define main(); here they define the test's own entry instead and register it
// under the name of its source file, and testbatchmain.cpp's main() runs the test named by the
// link it was started through.

#include "tests/harness/testbatchregistry.h"

#include <QtTest/qtest.h>

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                \
    static int testbatchEntry_##TestObject(int argc, char *argv[])         \
    {                                                                      \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                            \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__                                                        \
        TestObject tc;                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                         \
        return QTest::qExec(&tc, argc, argv);                              \
    }                                                                      \
    static const bool testbatchAdded_##TestObject =                        \
        testbatch::add(__FILE__, &testbatchEntry_##TestObject);
