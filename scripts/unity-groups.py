#!/usr/bin/env python3
"""Unity batches of the libraries' sources, chosen so that no two files of one batch clash.

    scripts/unity-groups.py [--programs] <batch size> <input> <output>

<input> holds lines "<target>\t<source>"; <output> gets lines "<target>\t<source>\t<group>",
the group empty for a source that builds on its own. Called by cmake/tolvabuildtime.cmake at
configuration.

A unity batch is one translation unit: what one file declares for itself alone (in an anonymous
namespace, as a static or a namespace-scope constant, a file-scope type or alias) must not meet
the same name of another file of its batch. The file-local names are read from each source with
a light parser, which errs on the side of a clash; two files that share such a name go into
different batches, as do a file that brings a name in by a using-declaration and one that
declares it. A file with a using-directive or a macro of its own at file scope would
change the files after it in its batch, so it builds on its own.

With --programs the sources are the main files of separate programs (the tests), which may
each declare the same name at file scope outside any named namespace, a class or a function
alike: every such name counts as file-local.
"""

import re
import sys

DECLARATION = re.compile(
    r"(?:static\s+|inline\s+|constexpr\s+|const\s+|thread_local\s+)*"
    r"(?:[\w:<>,\s\*&]+?)\s+\**&?(\w+)\s*(?:\(|=|\{|;|\[)")
TYPE = re.compile(r"(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)")
ALIAS = re.compile(r"using\s+(\w+)\s*=")
MACRO_NAMED = re.compile(r"(?:Q_GLOBAL_STATIC\w*\(\s*[^,]+,\s*|Q_LOGGING_CATEGORY\(\s*)(\w+)")
USING_DECLARATION = re.compile(r"using\s+(?:typename\s+)?[\w:]*::(\w+)\s*;")
NOT_NAMES = {"if", "for", "while", "switch", "return", "else", "do", "case", "sizeof"}


def strip(text):
    text = re.sub(r'R"(\w*)\((?:.|\n)*?\)\1"', '""', text)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(?:\\.|[^'\\\n])'", "' '", text)


def local_names(path, programs=False):
    """(names, imported, alone): the names a source declares for itself, those it brings in by
    using-declarations, and whether it must build alone."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = strip(f.read())
    except OSError:
        return set(), set(), True
    names = set()
    imported = set()
    alone = False
    stack = []  # "ns", "anon" or "{" for each open brace
    for line in text.split("\n"):
        s = line.strip()
        at_namespace_scope = all(kind != "{" for kind in stack)
        if at_namespace_scope and s:
            if re.match(r"#\s*define\b", s) or re.match(r"using\s+namespace\b", s):
                alone = True
            in_anonymous = "anon" in stack
            m = MACRO_NAMED.match(s)
            used = USING_DECLARATION.match(s)
            if used:
                imported.add(used.group(1))
            elif m:
                names.add(m.group(1))
            elif in_anonymous or re.match(r"(static|const|constexpr)\b", s) \
                    or (programs and "ns" not in stack):
                for pattern in (TYPE, ALIAS, DECLARATION):
                    m = pattern.match(s)
                    if m and m.group(1) not in NOT_NAMES:
                        names.add(m.group(1))
                        break
        opens = line.count("{")
        closes = line.count("}")
        if re.match(r"\s*namespace\s*\{", line):
            stack.append("anon")
            opens -= 1
        elif re.match(r"\s*(inline\s+)?namespace\s+[\w:]+\s*\{", line):
            stack.append("ns")
            opens -= 1
        stack.extend("{" * max(opens, 0))
        for _ in range(closes):
            if stack:
                stack.pop()
    return names, imported, alone


def main():
    args = sys.argv[1:]
    programs = args[:1] == ["--programs"]
    if programs:
        args = args[1:]
    batch, source_list, output = int(args[0]), args[1], args[2]
    targets = {}
    with open(source_list) as f:
        for line in f:
            target, _, source = line.rstrip("\n").partition("\t")
            if source:
                targets.setdefault(target, []).append(source)
    scanned = {}
    lines = []
    for target, sources in targets.items():
        # Each batch: the names its files declare, those they bring in, its count of files. A
        # name brought in by two files is no clash (the same using-declaration twice is).
        groups = []
        for source in sources:
            if source not in scanned:
                scanned[source] = local_names(source, programs)
            names, imported, alone = scanned[source]
            group = ""
            if not alone:
                for number, (declared, brought, count) in enumerate(groups):
                    if count < batch and not (names & (declared | brought)) \
                            and not (imported & declared):
                        break
                else:
                    number = len(groups)
                    groups.append([set(), set(), 0])
                groups[number][0].update(names)
                groups[number][1].update(imported)
                groups[number][2] += 1
                group = f"{target}_{number}"
            lines.append(f"{target}\t{source}\t{group}\n")
    with open(output, "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
