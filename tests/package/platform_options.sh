# Sourced by the package tests: the platform options that "kavrex --help"
# lists, one a line. An option is listed where a help line starts with it
# (after the indent), alone or as "--a, --b".
platform_options() {
    "$1" --help | sed -n '/^Platform options/,$p' |
        grep -E '^ +--[a-z]' | sed -E 's/^ +//; s/  .*//' |
        grep -oE -- '--[a-z][a-z-]*' | sort -u
}
