#!/usr/bin/env bash
# The README's transcripts are the tool's own output. The fenced blocks of
# its sections from "The safe workflow" up to "Exit status" run again, in
# order, in a scratch folder that holds the demo's image: each "$ " line is a
# command, the answers typed at its " Y/N ? " go to its standard input, and
# what it prints now must be what the README shows. "$ echo $?" shows the
# status of the command before it; any other command must end with 0. A line
# "[... N more lines like these ...]" stands for N lines of output.
set -euo pipefail
source_dir=$1 build_dir=$2
readme=$source_dir/README.md
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH="$build_dir:$PATH"
cd "$scratch"
bash "$source_dir/scripts/make_demo_image.sh" disk.img

# The blocks' lines, each block closed by a line "```".
awk '/^## The safe workflow/ { on = 1 } /^## Exit status/ { on = 0 }
     on && /^```/ { inside = !inside; if (!inside) print "```"; next }
     on && inside' "$readme" >transcript
grep -q '^\$ kavrex' transcript || { echo "no transcript found in $readme"; exit 1; }

# At a terminal the answer and its Return follow the prompt; read from a
# pipe, the output goes on after the prompt on the same line.
typed_to_piped() {
  awk '{ line = pending $0; pending = "" }
       line ~ /Y\/N \? [yYnN]$/ { pending = substr(line, 1, length(line) - 1); next }
       { print line }
       END { if (pending != "") print pending }'
}

tidy() {
  sed -e 's/[[:space:]]*$//' | awk '{ lines[NR] = $0 } END {
    last = NR; while (last > 0 && lines[last] == "") last--
    for (i = 1; i <= last; i++) print lines[i] }'
}

compare() {  # compare EXPECTED ACTUAL
  awk 'NR == FNR { want[++wanted] = $0; next } { got[++gotten] = $0 }
    END {
      at = 1
      for (i = 1; i <= wanted; i++) {
        if (want[i] ~ /^\[\.\.\. [0-9]+ more lines like these \.\.\.\]$/) {
          n = want[i]; gsub(/[^0-9]/, "", n); at += n; continue
        }
        if (at > gotten || got[at] != want[i]) {
          printf "  the README shows: %s\n  the tool prints:  %s\n", want[i], (at > gotten ? "(nothing more)" : got[at])
          exit 1
        }
        at++
      }
      if (at <= gotten) { printf "  the tool prints more: %s\n", got[at]; exit 1 }
    }' "$1" "$2"
}

failures=0
command="" status=0 status_shown=yes
: >expected

run_pending() {
  [ -n "$command" ] || return 0
  local actual
  if [ "$command" = 'echo $?' ]; then
    actual=$status
    status_shown=yes
  else
    [ "$status_shown" = yes ] || { echo "FAIL: '$last_command' ended with status $status"; failures=$((failures + 1)); }
    local answers
    answers=$(grep -oE 'Y/N \? [yYnN]$' expected | sed 's/.* //' || true)
    status=0
    actual=$(bash -c "$command" 2>&1 <<<"$answers") || status=$?
    [ "$status" -eq 0 ] && status_shown=yes || status_shown=no
    last_command=$command
  fi
  typed_to_piped <expected | tidy >expected.tidy
  printf '%s\n' "$actual" | tidy >actual.tidy
  if ! compare expected.tidy actual.tidy >difference; then
    echo "FAIL: \$ $command"
    cat difference
    failures=$((failures + 1))
  fi
  command=""
  : >expected
}

while IFS= read -r line; do
  case "$line" in
    '```') run_pending ;;
    '$ '*) run_pending; command=${line#\$ } ;;
    *) [ -z "$command" ] || printf '%s\n' "$line" >>expected ;;
  esac
done <transcript
run_pending
[ "$status_shown" = yes ] || { echo "FAIL: '$last_command' ended with status $status"; failures=$((failures + 1)); }

if [ "$failures" -gt 0 ]; then
  echo "$failures transcript(s) of $readme differ from what the tool prints now"
  exit 1
fi
echo "every transcript of $readme is what the tool prints"
