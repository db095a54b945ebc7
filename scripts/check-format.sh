#!/usr/bin/env bash
# Fails when a project source is not formatted by .clang-format. Looks only at the files git
# tracks (and new ones it does not ignore), so generated files in build folders never count.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
[ ${#files[@]} -gt 0 ] || exit 0
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
if ! clang-format --dry-run -Werror "${existing[@]}" 2>/tmp/tolva-format.$$; then
    grep -E '^[^ ].*: (error|warning):' /tmp/tolva-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
    rm -f /tmp/tolva-format.$$
    echo "run: clang-format -i <file>" >&2
    exit 1
fi
rm -f /tmp/tolva-format.$$
