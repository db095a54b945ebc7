// The main() of a batch program: it runs the test named by the file it was started through (each
// test of the batch has a link of its own name to the program), or the only one it holds.

#include "tests/harness/testbatchregistry.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, testbatch::Entry> &entries()
{
    static std::map<std::string, testbatch::Entry> all;
    return all;
}

// "dir/tst_name.cpp" and "dir/tst_name" both give "tst_name".
std::string baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ".cpp") == 0)
        name.erase(dot);
    return name;
}

} // namespace

bool testbatch::add(const char *file, Entry entry)
{
    entries()[baseName(file)] = entry;
    return true;
}

int main(int argc, char *argv[])
{
    const std::map<std::string, testbatch::Entry> &all = entries();
    const auto named = all.find(baseName(argc > 0 ? argv[0] : ""));
    if (named != all.end())
        return named->second(argc, argv);
    if (all.size() == 1)
        return all.begin()->second(argc, argv);
    std::fprintf(stderr, "This program holds several tests; start it through the link named after "
                         "one of them:\n");
    for (const auto &entry : all)
        std::fprintf(stderr, "  %s\n", entry.first.c_str());
    return 2;
}
