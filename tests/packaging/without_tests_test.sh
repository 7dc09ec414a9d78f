#!/bin/bash
# without_tests_test.sh SOURCE_DIR: configures the tree as a packager would,
# with the tests turned off by CMake's BUILD_TESTING and by the project's own
# PIKOTAMA_TESTS, and with GoogleTest and Google Benchmark made unfindable:
# the configure must succeed, register no test and generate no test, fuzz or
# benchmark target, while the programs that get installed are still there.
set -u
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for off in BUILD_TESTING PIKOTAMA_TESTS; do
  tree=$tmp/$off
  cmake -S "$src" -B "$tree" -G Ninja -D$off=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$tmp/configure.log" 2>&1 ||
    fail "-D$off=OFF: configure failed: $(cat "$tmp/configure.log")"
  tests=$(ctest --test-dir "$tree" -N | sed -n 's/^Total Tests: //p')
  [ "$tests" = 0 ] || fail "-D$off=OFF registers $tests test(s)"
  ninja -C "$tree" -t targets all | sed -n 's/^\([^:]*\): .*/\1/p' >"$tmp/targets"
  extra=$(grep -E '(^|/)(test_|fuzz_|bench_|gtest|gmock|benchmark)[^/]*$' "$tmp/targets" | head -n5)
  [ -z "$extra" ] || fail "-D$off=OFF still generates $extra"
  for program in pikotama pikotama-sim pikotama-board; do
    grep -qx "$program" "$tmp/targets" || fail "-D$off=OFF lost the target $program"
  done
  grep -qE '^(GTest|benchmark)_DIR:' "$tree/CMakeCache.txt" && fail "-D$off=OFF still looked for GoogleTest or Google Benchmark"
done
echo "configured without tests: no test, fuzz or benchmark target"
exit 0
