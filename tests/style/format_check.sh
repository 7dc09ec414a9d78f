#!/usr/bin/env bash
# The tree's C and C++ as `make format` would leave them: clang-format's dry
# run over every tracked source, naming each place it would change.
# The game's own units turn the formatter off in their folders'
# .clang-format, so they pass as they are.
#   format_check.sh SOURCE_DIR
set -euo pipefail
cd "$1"
format=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$format" ] || { echo "skipped: clang-format is not installed"; exit 77; }
git rev-parse --git-dir >/dev/null 2>&1 || { echo "skipped: not a git checkout"; exit 77; }
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 "$format" --dry-run --Werror
