#!/usr/bin/env bash
# The manual page renders without a warning from man and groff, and lists as
# entries every platform option of --help and every word of the usage text.
set -uo pipefail
source_dir=$1 build_dir=$2
source "$source_dir/tests/package/platform_options.sh"
page=$build_dir/kavrex.8
failed=0

rendered=$(mktemp)
warnings=$(mktemp)
trap 'rm -f "$rendered" "$warnings"' EXIT
if ! MANWIDTH=80 man --warnings=w -l "$page" >"$rendered" 2>"$warnings"; then
    echo "man -l $page failed"
    failed=1
fi
if [ -s "$warnings" ]; then
    echo "man -l $page warns:"
    cat "$warnings"
    failed=1
fi

# An entry is a line of its section that starts with the word, at the
# indent of the section's entries.
section_entries() {
    sed -n "/^$1\$/,/^[A-Z]/p" "$rendered" | grep -E '^ {7}[^ ]' | sed -E 's/^ +//'
}
expect_entries() {
    local section=$1
    shift
    local entries word
    entries=$(section_entries "$section")
    for word in "$@"; do
        if ! grep -qE -- "(^|, )$word( |,|\$|\[|=)" <<<"$entries"; then
            echo "$section lists no entry for $word"
            failed=1
        fi
    done
}

mapfile -t options < <(platform_options "$build_dir/kavrex")
if [ ${#options[@]} -lt 5 ]; then
    echo "kavrex --help lists too few platform options: ${options[*]}"
    failed=1
fi
expect_entries "PLATFORM OPTIONS" "${options[@]}"
expect_entries "COMMAND WORDS" V1 V2 view viewall dump inst fdinst tofile tohdd \
    quorvane2 size systemID bu buonly
exit $failed
