#!/usr/bin/env bash
# The Debian package: built by CPack from this build, it depends on the
# package of every shared library the program links; installed with dpkg -i
# it puts kavrex in /usr/bin, the manual page where man finds it and the
# completion where bash-completion loads it; removed, it leaves nothing.
# Runs as root only, and leaves the machine as it found it.
set -uo pipefail
source_dir=$1 build_dir=$2
skip() { echo "skipped: $1"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
# One package test at a time on this machine, from any checkout.
exec 9>/run/lock/kavrex-package-test.lock
flock -w 900 9 || { echo "another package test holds the lock"; exit 1; }
if dpkg-query -W -f='${Status}' kavrex 2>/dev/null | grep -q installed; then
    skip "a kavrex package is installed already; the test would replace it"
fi
[ -e /usr/bin/kavrex ] && skip "/usr/bin/kavrex exists and belongs to no package"

scratch=$(mktemp -d)
installed=0
cleanup() {
    [ $installed -eq 1 ] && dpkg_locked --purge kavrex >/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP  # so that cleanup removes the package then too
failed=0
fail() { echo "$1"; failed=1; }

# dpkg gives up at once when apt or another dpkg holds its lock.
dpkg_locked() {
    local try output
    for try in $(seq 60); do
        if output=$(dpkg "$@" 2>&1); then
            echo "$output"
            return 0
        fi
        grep -q "lock" <<<"$output" || break
        sleep 5
    done
    echo "dpkg $*: $output" >&2
    return 1
}

cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
package=$(ls "$scratch"/kavrex_*.deb)

maintainer=$(dpkg-deb -f "$package" Maintainer)
[[ $maintainer == ?*" <"?*@?*">" && $maintainer != *localhost* ]] ||
    fail "Maintainer \"$maintainer\" is no name and address"
depends=$(dpkg-deb -f "$package" Depends)
# The package names of Depends, versions left out.
depended=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for library in $(ldd "$build_dir/kavrex" | awk '$3 ~ "^/" { print $3 }'); do
    owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(realpath "$library")" 2>/dev/null)
    owner=${owner%%:*}
    [ -n "$owner" ] || { fail "$library belongs to no package"; continue; }
    grep -qxF "$owner" <<<"$depended" ||
        fail "Depends \"$depends\" lacks $owner, the package of $library"
done

dpkg_locked -i "$package" >/dev/null || exit 1
installed=1
version=$(/usr/bin/kavrex --version) || fail "/usr/bin/kavrex --version failed"
grep -q '^kavrex ' <<<"$version" || fail "--version printed \"$version\""
help=$(/usr/bin/kavrex --help) || fail "/usr/bin/kavrex --help failed"
grep -q '^ Quorvane IPL Ver 2.01$' <<<"$help" || fail "--help printed no usage text"
grep -q '^Platform options' <<<"$help" || fail "--help printed no platform options"
[ "$(man -w kavrex)" = /usr/share/man/man8/kavrex.8.gz ] || fail "man -w kavrex: $(man -w kavrex 2>&1)"
loaded=$(bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader kavrex; complete -p kavrex' 2>&1)
[ "$loaded" = "complete -F _kavrex kavrex" ] || fail "bash-completion loads: $loaded"
head -1 /usr/share/doc/kavrex/copyright | grep -q '^Format: ' ||
    fail "/usr/share/doc/kavrex/copyright is missing or not in the copyright format"
cmp -s /usr/share/kavrex/ipl1.bin "$build_dir/ipl1.bin" || fail "ipl1.bin differs from the build's"
cmp -s /usr/share/kavrex/ipl2.bin "$build_dir/ipl2.bin" || fail "ipl2.bin differs from the build's"

dpkg_locked --purge kavrex >/dev/null || exit 1
installed=0
dpkg-query -W -f='${Status}' kavrex 2>/dev/null | grep -q 'ok installed' && fail "kavrex still installed"
for path in /usr/bin/kavrex /usr/share/kavrex /usr/share/man/man8/kavrex.8.gz /usr/share/doc/kavrex \
            /usr/share/bash-completion/completions/kavrex; do
    [ -e "$path" ] && fail "$path is left after the package was removed"
done
exit $failed
