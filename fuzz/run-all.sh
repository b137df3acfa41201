#!/usr/bin/env bash
# Runs every fuzz target from its seed corpus for MINUTES minutes each, one
# after the other, and reports what each found.
#
#   fuzz/run-all.sh MINUTES [BUILD_DIR]
#
# BUILD_DIR is a clang host tree with the targets built (default
# build/host-clang). New inputs go to BUILD_DIR/fuzz-campaign/<target>/corpus,
# findings (crash-, leak-, oom-, timeout- files) beside it. libFuzzer's
# default limits apply, the 2 GB memory limit among them. Exit status 1 when
# any target found something.
set -uo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-}
build=${2:-build/host-clang}
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -eq 0 ]; then
  echo "usage: $0 MINUTES [BUILD_DIR]" >&2
  exit 2
fi
seconds=$((minutes * 60))
campaign="$build/fuzz-campaign"
found=0

for seeds in fuzz/*/corpus/*/; do
  seeds=${seeds%/}
  name=$(basename "$seeds")
  area=$(basename "$(dirname "$(dirname "$seeds")")")
  binary="$build/fuzz/$area/$name"
  if [ ! -x "$binary" ]; then
    echo "$name: not built ($binary)"
    found=1
    continue
  fi
  work="$campaign/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  # A margin past the fuzzing time for loading the seeds and writing the stats.
  timeout $((seconds + 300)) "$binary" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$work/log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$work/log")
  findings=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' \
    -o -name 'timeout-*' \) | sort)
  if [ "$status" -eq 0 ] && [ -z "$findings" ]; then
    echo "$name: nothing found in ${minutes} min (${runs:-?} runs, peak RSS ${rss:-?} MB)"
  else
    found=1
    echo "$name: FOUND (exit $status, ${runs:-?} runs, peak RSS ${rss:-?} MB); log $work/log"
    grep -m1 -E '^==[0-9]+==ERROR|^SUMMARY|out-of-memory|deadly signal' "$work/log" | sed 's/^/  /'
    for artifact in $findings; do
      echo "  $artifact"
    done
  fi
done
exit $found
