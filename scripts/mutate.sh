#!/usr/bin/env bash
# The mutation run: each mutant of scripts/mutants.txt (a plausible one-line
# fault in the code that guards data) is built in a scratch copy of the tree
# and run against the tests that should catch it. A mutant is killed when
# one of them fails (or outlasts its time), and survives when all pass.
#
#   bash scripts/mutate.sh [-j JOBS] [ID...]
#
# The scratch copy is build-mutate/ (or $MUTATE_DIR): src/, refreshed from
# the work tree on every run (files whose bytes changed only), and build/,
# configured once and then rebuilt incrementally, so a mutant costs one
# compile and a few links. The work tree itself is never changed. JOBS
# (default 4) bounds the build's parallelism; the tests of a mutant run one
# after another. Exit status 0 when every mutant applied and built and the
# unmutated tests passed; 1 otherwise.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
table="$root/scripts/mutants.txt"
jobs=4
case ${1:-} in
  -j) jobs=$2; shift 2 ;;
  -j*) jobs=${1#-j}; shift ;;
esac
wanted=("$@")
scratch=${MUTATE_DIR:-$root/build-mutate}
src="$scratch/src"
build="$scratch/build"
test_timeout=600

# A run that was stopped with a mutant in place left its file's name here;
# the refresh puts the text back, and the new time makes make rebuild it.
applied="$scratch/applied"
put_back() {
  if [[ -f $applied ]]; then
    cp "$scratch/original" "$(cat "$applied")"
    rm -f "$applied"
  fi
}

# Refresh the copy: tracked and new files of the work tree, copied only when
# their bytes differ, so make sees only real changes.
refresh_copy() {
  mkdir -p "$src"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard) |
    while IFS= read -r -d '' file; do
      [[ -f "$root/$file" ]] || continue
      if ! cmp -s "$root/$file" "$src/$file"; then
        mkdir -p "$(dirname "$src/$file")"
        cp "$root/$file" "$src/$file"  # a new time, so that make rebuilds what uses it
      fi
    done
}

configure() {
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  # Every run: test files added since the last one become targets.
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
}

# The table: "@ ID FILE TEST..." then "- SEARCH" and "+ REPLACEMENT" ("+"
# alone deletes the text). A TEST is a test executable, optionally with a
# GoogleTest filter after a colon.
ids=() files=() tests=() searches=() replacements=()
load_table() {
  local line id=""
  while IFS= read -r line || [[ -n $line ]]; do
    case $line in
      '@ '*)
        read -r _ id file rest <<<"$line"
        ids+=("$id") files+=("$file") tests+=("$rest") searches+=("") replacements+=("")
        ;;
      '- '*) searches[${#ids[@]} - 1]=${line#- } ;;
      '+ '*) replacements[${#ids[@]} - 1]=${line#+ } ;;
      '+') replacements[${#ids[@]} - 1]="" ;;
    esac
  done <"$table"
}

# How often TEXT occurs in FILE (overlaps not counted).
occurrences() {
  TEXT=$2 awk 'BEGIN { n = 0; t = ENVIRON["TEXT"] }
    { line = $0; while ((i = index(line, t)) > 0) { n++; line = substr(line, i + length(t)) } }
    END { print n }' "$1"
}

# FILE with its one TEXT replaced by REPLACEMENT.
replace_once() {
  TEXT=$2 REPL=$3 awk 'BEGIN { t = ENVIRON["TEXT"]; r = ENVIRON["REPL"] }
    { i = index($0, t); if (i > 0) $0 = substr($0, 1, i - 1) r substr($0, i + length(t)); print }' "$1"
}

targets_of() {
  local test
  for test in $1; do echo "${test%%:*}"; done | sort -u
}

# Runs the tests of one entry; true when all pass.
tests_pass() {
  local test exe filter args
  for test in $1; do
    exe=${test%%:*}
    args=()
    if [[ $test == *:* ]]; then
      filter=${test#*:}
      args=("--gtest_filter=$filter")
    fi
    if ! (cd "$build" && timeout "$test_timeout" "tests/$exe" "${args[@]}" >/dev/null 2>&1); then
      return 1
    fi
  done
  return 0
}

build_targets() {
  # shellcheck disable=SC2046
  cmake --build "$build" -j"$jobs" --target kavrex $(targets_of "$1") >"$scratch/build.log" 2>&1
}

selected() {
  [[ ${#wanted[@]} -eq 0 ]] && return 0
  local w
  for w in "${wanted[@]}"; do [[ $w == "$1" ]] && return 0; done
  return 1
}

load_table
mkdir -p "$scratch"
put_back
trap put_back EXIT
for w in "${wanted[@]}"; do
  [[ " ${ids[*]} " == *" $w "* ]] || { echo "no mutant $w in $table"; exit 1; }
done
refresh_copy
configure

# The unmutated tree first: every test named must pass, or no mutant says
# anything.
all_tests=""
for k in "${!ids[@]}"; do selected "${ids[$k]}" && all_tests+=" ${tests[$k]}"; done
all_tests=$(tr ' ' '\n' <<<"$all_tests" | sort -u | tr '\n' ' ')
echo "building the unmutated copy in $scratch"
if ! build_targets "$all_tests"; then
  tail -20 "$scratch/build.log"
  echo "the unmutated copy does not build"
  exit 1
fi
for test in $all_tests; do
  if ! tests_pass "$test"; then
    echo "the unmutated copy fails $test: fix that first"
    exit 1
  fi
done

killed=0 survived=0 broken=0
survivors=()
for k in "${!ids[@]}"; do
  id=${ids[$k]} file=${files[$k]}
  selected "$id" || continue
  target="$src/$file"
  count=$(occurrences "$target" "${searches[$k]}")
  if [[ $count -ne 1 ]]; then
    printf '%-4s does not apply  %s (the text occurs %s times)\n' "$id" "$file" "$count"
    broken=$((broken + 1))
    continue
  fi
  cp "$target" "$scratch/original"
  echo "$target" >"$applied"
  replace_once "$scratch/original" "${searches[$k]}" "${replacements[$k]}" >"$target"
  if ! build_targets "${tests[$k]}"; then
    printf '%-4s does not build  %s\n' "$id" "$file"
    broken=$((broken + 1))
  elif tests_pass "${tests[$k]}"; then
    printf '%-4s survived        %s (%s)\n' "$id" "$file" "${tests[$k]}"
    survived=$((survived + 1))
    survivors+=("$id")
  else
    printf '%-4s killed          %s\n' "$id" "$file"
    killed=$((killed + 1))
  fi
  put_back  # a newer time: the next build compiles the file again
done

total=$((killed + survived))
if [[ $total -gt 0 ]]; then
  echo "score: $killed of $total killed ($((100 * killed / total))%)${survivors[*]:+, survived: ${survivors[*]}}"
fi
[[ $broken -eq 0 ]] || echo "$broken mutants did not apply or did not build"
[[ $broken -eq 0 ]]
