#pragma once

// The tests of a batch program, each under the name of its source file (testbatch.h).

namespace testbatch {

using Entry = int (*)(int argc, char *argv[]);

// Registers the test whose QTEST_*MAIN line stands in the file; returns true.
bool add(const char *file, Entry entry);

} // namespace testbatch
