#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) into
# build-fuzz/ (or $KAVREX_FUZZ_BUILD) and runs them side by side for the given time each, every one
# on a working corpus in build-fuzz/corpus/<target> seeded from
# tests/fuzz/corpus/<target> and tests/fuzz/regressions/<target>.
#   bash scripts/fuzz.sh SECONDS [TARGET ...]   (default: every target)
# A finding is kept in build-fuzz/findings/<target>/ and fails the run; once
# the fault is fixed it goes into tests/fuzz/regressions/<target>/, which the
# unit tests replay. Prints each target's executions and ends with a
# "fuzz: N passed, N failed" line.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET ...]}
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

build=${KAVREX_FUZZ_BUILD:-build-fuzz}  # another folder lets a long run go on beside the tests
mkdir -p "$build/logs"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
         -DCMAKE_CXX_COMPILER=clang++ -DKAVREX_FUZZ=ON &&
       cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"; } \
     >"$build/logs/build.log" 2>&1; then
  tail -40 "$build/logs/build.log"
  echo "fuzz: the clang build failed ($build/logs/build.log)"
  exit 1
fi

# The longest input worth trying: a backup file of 27 records (for tohdd
# after 15 disk sectors), eight linked tables, a command line of many words.
max_len() {
  case "$1" in
    file_view) echo 14400 ;;
    disk_scan) echo 5000 ;;
    tohdd) echo 22200 ;;
    *) echo 1024 ;;
  esac
}

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  seeds=(tests/fuzz/corpus/"$target")
  [ -d tests/fuzz/regressions/"$target" ] && seeds+=(tests/fuzz/regressions/"$target")
  dict=()
  [ -f tests/fuzz/"$target".dict ] && dict=(-dict=tests/fuzz/"$target".dict)
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len="$(max_len "$target")" -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$build/findings/$target/" \
      "$build/corpus/$target" "${seeds[@]}" >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done

passed=0
failed=0
for index in "${!targets[@]}"; do
  target=${targets[$index]}
  log="$build/logs/$target.log"
  if wait "${pids[$index]}"; then
    passed=$((passed + 1))
    runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$log")
    echo "fuzz_$target: ${runs:-no run count}, corpus $(ls "$build/corpus/$target" | wc -l) inputs"
  else
    failed=$((failed + 1))
    echo "fuzz_$target: FAILED, findings in $build/findings/$target/; the end of $log:"
    tail -40 "$log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
