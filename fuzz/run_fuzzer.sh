#!/usr/bin/env bash
# Runs the settings fuzzer for a bounded time, starting from the kept corpus.
# Usage: run_fuzzer.sh FUZZER KEPT_CORPUS WORK_CORPUS SECONDS
set -euo pipefail
fuzzer=$1 kept=$2 work=$3 seconds=$4
mkdir -p "$work"
cp -n "$kept"/* "$work"/ 2>/dev/null || true
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 "$work" 2>&1 | tail -n 12
