#!/bin/sh
# Runs every fuzz target built in BUILD_DIR for SECONDS seconds each, one
# after another, on a copy of its committed corpus under BUILD_DIR/corpus,
# so that the inputs a run adds never touch the source tree. Fails at the
# end if any target crashed or broke an invariant; the input that did it is
# left in BUILD_DIR/crashes/.
set -eu
build_dir=$1
seconds=$2
source_dir=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build_dir/crashes"
failed=""
while read -r target; do
  [ -n "$target" ] || continue
  corpus="$build_dir/corpus/$target"
  mkdir -p "$corpus"
  cp "$source_dir/corpus/$target"/* "$corpus"/
  log="$build_dir/crashes/$target.log"
  if "$build_dir/${target}_fuzzer" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$build_dir/crashes/$target-" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: ${runs:-?} runs in ${seconds}s, no failure"
  else
    echo "fuzz: $target FAILED (log in $log):"
    grep -E 'invariant broken|ERROR:|SUMMARY:' "$log" | head -5
    failed="$failed $target"
  fi
done <"$build_dir/targets.txt"
if [ -n "$failed" ]; then
  echo "fuzz: failing targets:$failed" >&2
  exit 1
fi
