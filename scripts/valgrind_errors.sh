#!/bin/sh
# Counts the error records of a valgrind log whose stack passes through the
# package's shared object; prints them and fails when there is any.
set -eu
log="$1"
awk '
  /^==[0-9]+== [A-Z]/ && !/^==[0-9]+== (Memcheck|Copyright|Using|Command|HEAP|LEAK|ERROR SUMMARY|For lists|Parent PID|  )/ {
    if (record != "" && ours) { print record; found++ }
    record = $0; ours = 0; next
  }
  /^==[0-9]+== *$/ { if (record != "" && ours) { print record; found++ } record = ""; ours = 0; next }
  { if (record != "") { record = record "\n" $0; if ($0 ~ /vellumkite\.so/) ours = 1 } }
  END {
    if (record != "" && ours) { print record; found++ }
    printf "valgrind: %d error record(s) in the package'"'"'s code\n", found + 0
    exit (found > 0)
  }' "$log"
grep 'ERROR SUMMARY' "$log" | tail -1
