#!/usr/bin/env bash
# The manual page vorn.1: mandoc finds nothing to lint, man renders it
# without a warning, and its OPTIONS section describes every option that
# --help lists (it may describe more); both name the same exit statuses.
# Usage: manual_page.sh VORN_BINARY
set -u

vorn=$1
manual=${VORN_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}/vorn.1

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Every level of lint; only whether the pages under SEE ALSO are installed
# depends on the machine.
lint=$(mandoc -Tlint "$manual" 2>&1 | grep -v -e 'referenced manual not found' -e 'mandoc\.db')
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"

render_warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
[ -z "$render_warnings" ] || fail "man --warnings -l: $render_warnings"

# The OPTIONS section as plain text, on lines long enough that nothing wraps.
options_section=$(mandoc -Tascii -O width=400 "$manual" | sed 's/.\x08//g' |
  sed -n '/^OPTIONS$/,/^[A-Z]/p')
[ -n "$options_section" ] || fail "no OPTIONS section"

# The options of --help: the words that begin with "-" before the
# description on each line that starts with an option.
help=$("$vorn" --help)
listed=$(grep -E '^ +-' <<<"$help" | sed -E 's/^ +//; s/  .*//' | tr ' ,' '\n\n' |
  grep -E '^-' | sed 's/=.*//' | sort -u)
for required in --help --drive --printer; do
  grep -qx -e "$required" <<<"$listed" || fail "--help lists no $required (read: $listed)"
done

for option in $listed; do
  grep -qE -e "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)" <<<"$options_section" ||
    fail "option $option of --help is not in the manual's OPTIONS"
done

# The statuses a whole run can end with, named alike in the manual's EXIT
# STATUS and in the summary at the end of --help.
status_section=$(mandoc -Tascii -O width=400 "$manual" | sed 's/.\x08//g' |
  sed -n '/^EXIT STATUS$/,/^[A-Z]/p')
help_statuses=$(sed -n '/^Exit status:/,$p' <<<"$help")
for status in 0 1 2 3 130 160 203; do
  grep -qE "^ +$status( |\$)" <<<"$status_section" ||
    fail "exit status $status is not in the manual's EXIT STATUS"
  grep -qE "(^|[^0-9])$status([^0-9]|\$)" <<<"$help_statuses" ||
    fail "exit status $status is not in --help's summary (read: $help_statuses)"
done

[ "$failures" = 0 ] && echo "manual page: all checks passed"
[ "$failures" = 0 ]
