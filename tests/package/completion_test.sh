#!/usr/bin/env bash
# The bash completion, loaded as bash-completion loads it, in a bash of its
# own: "complete -p kavrex", and what a tab completes for a table of command
# lines, among files in a scratch folder.
set -uo pipefail
source_dir=$1 build_dir=$2
source "$source_dir/tests/package/platform_options.sh"
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "$framework is missing (package bash-completion)"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/images" "$scratch/sysfs"
touch "$scratch/disk.img" "$scratch/disk2.img" "$scratch/backup.bak" "$scratch/sysfile"
all_options=$(platform_options "$build_dir/kavrex" | tr '\n' ' ')

# Each case: the command line up to the cursor | the completions, sorted.
cases=$(cat <<EOF_CASES
kavrex vi|view viewall
kavrex to|tofile tohdd
kavrex V|V1 V2
kavrex b|bu= buonly
kavrex sys|systemID=
kavrex q|quorvane2
kavrex V1 i|inst
kavrex 3|3
kavrex --h|--hdd --help
kavrex --|$all_options
kavrex --fa|
kavrex --y|--yes
kavrex --boot |fd
kavrex --hdd di|disk.img disk2.img
kavrex --hdd=disk2|disk2.img
kavrex --fd ba|backup.bak
kavrex view ba|backup.bak
kavrex 2 tohdd b|backup.bak bu= buonly
kavrex inst bu=ba|backup.bak
kavrex --hdd disk.img view di|disk.img disk2.img
EOF_CASES
)

cd "$scratch" && PATH=$build_dir:$PATH bash --norc --noprofile -c '
    source "$1"
    source "$2"
    # Completion options (nospace) apply only while readline completes.
    compopt() { :; }
    failed=0
    if [ "$(complete -p kavrex)" != "complete -F _kavrex kavrex" ]; then
        echo "complete -p kavrex: $(complete -p kavrex 2>&1)"
        failed=1
    fi
    # Splits the line into COMP_WORDS as readline does: at blanks, and
    # around each "=" (a word break character of bash).
    complete_line() {
        local line=$1 word
        COMP_WORDS=()
        for word in $line; do
            while [[ $word == *=* ]]; do
                [ -n "${word%%=*}" ] && COMP_WORDS+=("${word%%=*}")
                COMP_WORDS+=("=")
                word=${word#*=}
            done
            [ -n "$word" ] && COMP_WORDS+=("$word")
        done
        [[ $line == *[\ =] ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$line
        COMP_POINT=${#line}
        COMPREPLY=()
        _kavrex kavrex "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort -u | tr "\n" " " | sed "s/ $//"
    }
    while IFS="|" read -r line expected; do
        expected=$(tr " " "\n" <<<"$expected" | grep . | sort -u | tr "\n" " " | sed "s/ $//")
        got=$(complete_line "$line")
        if [ "$got" != "$expected" ]; then
            echo "\"$line<TAB>\" completes to \"$got\", expected \"$expected\""
            failed=1
        fi
    done <<<"$3"
    exit $failed
' completion "$framework" "$source_dir/completion/kavrex" "$cases"
