#!/usr/bin/env python3
"""Where a build's time went: the steps of Ninja's log by kind, with their step-seconds.

    scripts/build-cost.py [build folder] [--top N]

Reads <build folder>/.ninja_log (default build/) and prints a table of the kinds of step
(sources of each part of the system, moc runs, precompiled headers, links), each step counted
once, with the last run of each output, then the longest single steps. A step's seconds are its
wall time as Ninja saw it, so on busy cores the sum exceeds the build's time by the parallelism.
"""

import argparse
import os
import re
import sys

# Kinds of step, first match wins: (name, pattern on the step's first output).
KINDS = [
    ("precompiled headers", r"cmake_pch\.hxx\.gch$"),
    ("moc runs of the test executables", r"(^|/)(tst_|wrap|tolvadaemonseed|tolvafsfault)[^/]*_autogen/timestamp$"),
    ("moc runs of the libraries and programs", r"_autogen/timestamp$"),
    ("resource compilers (rcc)", r"/qrc_[^/]*\.cpp$"),
    ("moc compilations", r"_autogen/mocs_compilation\.cpp\.o$"),
    ("test sources compiled", r"(^|/)(tests|fuzz|bench)/.*\.o$"),
    ("daemon sources", r"^daemon/.*\.o$"),
    ("cashier program sources", r"^cashier/.*\.o$"),
    ("service program sources", r"^service/.*\.o$"),
    ("client library sources", r"^client/.*\.o$"),
    ("emulator and fake server sources", r"^emulator/.*\.o$"),
    ("supervisor sources", r"^wrapper/.*\.o$"),
    ("other compilations", r"\.o$"),
    ("links", r"(\.so|\.a|/[^./]+)$"),
]


def read_steps(log):
    """The last run of each output, merged into steps (one command may write several outputs)."""
    last = {}
    with open(log) as f:
        header = f.readline()
        if not header.startswith("# ninja log"):
            sys.exit(f"{log}: not a Ninja log")
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 5:
                continue
            start, end, _, output, cmdhash = parts
            last[output] = (int(start), int(end), cmdhash)
    steps = {}
    for output, key in last.items():
        steps.setdefault(key, []).append(output)
    # A moc run writes its timestamp and the moc file; the timestamp names the step.
    return [(key, sorted(outputs, key=lambda o: (o.startswith("/"), not o.endswith("timestamp"), o)))
            for key, outputs in steps.items()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--top", type=int, default=12, help="longest steps to list")
    args = parser.parse_args()
    log = os.path.join(args.build, ".ninja_log")
    if not os.path.exists(log):
        sys.exit(f"{log}: no Ninja log (build the folder first)")

    steps = read_steps(log)
    kinds = {name: [0, 0.0] for name, _ in KINDS}
    kinds["other steps"] = [0, 0.0]
    longest = []
    total = 0.0
    first_start = min((key[0] for key, _ in steps), default=0)
    last_end = max((key[1] for key, _ in steps), default=0)
    for (start, end, _), outputs in steps:
        seconds = (end - start) / 1000.0
        output = outputs[0]
        kind = next((name for name, pattern in KINDS if re.search(pattern, output)), "other steps")
        kinds[kind][0] += 1
        kinds[kind][1] += seconds
        total += seconds
        longest.append((seconds, output))

    print(f"{log}: {len(steps)} steps, {total:.0f} step-seconds, "
          f"{(last_end - first_start) / 1000.0:.0f} s from the first step's start to the last's end")
    print()
    print("| what | steps | step-seconds | share | per step |")
    print("|---|---|---|---|---|")
    for name, (count, seconds) in sorted(kinds.items(), key=lambda kv: -kv[1][1]):
        if count == 0:
            continue
        share = 100.0 * seconds / total if total else 0.0
        print(f"| {name} | {count} | {seconds:.0f} | {share:.1f} % | {seconds / count:.1f} s |")
    print()
    print("Longest steps:")
    for seconds, output in sorted(longest, reverse=True)[: args.top]:
        print(f"  {seconds:7.1f} s  {output}")


if __name__ == "__main__":
    main()
