#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over every translation unit of a
# build tree's compile_commands.json that is one of the project's own sources;
# a finding fails the test. A finding that is no fault says why in place, with
# NOLINT(check) beside it.
#   tidy_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd) build=$(cd "$2" && pwd)
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
[ -n "$runner" ] && [ -n "$tidy" ] || { echo "skipped: clang-tidy is not installed"; exit 77; }
[ -s "$build/compile_commands.json" ] || { echo "FAIL: no compile_commands.json in $build"; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# The project's folders only, for the translation units and the headers they
# include: not the build's generated sources, nor another build tree or a
# third-party tree beside them.
dirs='(bench|board|fuzz|game|gfx|platform|replay|runtime|sound|tests|tools)'
esc=$(printf '%s' "$src" | sed 's/[][\.*^$+?(){}|]/\\&/g')
ours="^$esc/$dirs/"
# No unit of ours would be no check at all.
grep -Eq "\"file\": \"$esc/$dirs/" "$build/compile_commands.json" ||
  { echo "FAIL: no source of $src in $build/compile_commands.json"; exit 1; }
# clang reads the tree as GCC builds it; the few GCC-only warning switches
# it does not know are no finding.
"$runner" -clang-tidy-binary "$tidy" -p "$build" -quiet -j "$(nproc)" \
  -extra-arg=-Wno-unknown-warning-option -header-filter="$ours" "$ours" >"$out" 2>&1 || true
sed -i 's/\x1b\[[0-9;]*m//g' "$out"
# A header's finding comes once for each unit that includes it: each once,
# with the lines clang-tidy shows under it.
diag=': (warning|error): '
if grep -Eq "$diag" "$out"; then
  awk -v diag="$diag" '
    $0 ~ diag { show = !seen[$0]++; shown = 0; if (show) n++ }
    /^(Running|Suppressed|Use -header-filter|[0-9]+ (warning|error)s? generated|Error while processing|Found compiler error)/ { show = 0 }
    show && shown++ < 4 { print }
    END { printf "FAIL: %d findings\n", n }' "$out"
  exit 1
fi
echo "clang-tidy: no findings"
