#!/usr/bin/env bash
# The command loads no library of Evolution Data Server nor any of what it pulls in (camel, soup,
# NSS, Kerberos), and the application links none of Evolution Data Server's own: they come with
# the task lists module, loaded when a program first needs it. The module does link them, exports
# its entry point alone, and every library of the three resolves.
# Usage: command_libraries_test.sh COMMAND APPLICATION MODULE
set -uo pipefail
eds='lib(ecal|edataserver|ebackend|camel|soup)-[0-9.]+\.so'
pulled='lib(nss3|nssutil3|smime3|ssl3|krb5|gssapi_krb5)\.so'
failures=0
fail() { echo "FAIL: $*"; failures=1; }

libraries() { # the libraries a program or module loads, one path a line; fails on one not found
  local out
  out="$(ldd "$1")" || { fail "ldd cannot read $1"; return; }
  grep -q 'not found' <<<"$out" && fail "$1: $(grep 'not found' <<<"$out" | tr -s '\t\n' ' ')"
  awk '/=>/ {print $1}' <<<"$out"
}

command="$(libraries "$1")"
found="$(grep -E "$eds|$pulled" <<<"$command")" && fail "the command loads the task lists' libraries: $(tr '\n' ' ' <<<"$found")"
echo "$(basename "$1"): $(wc -l <<<"$command") libraries"

libraries "$2" >/dev/null
needed="$(readelf -d "$2" | awk '/NEEDED/ {gsub(/[][]/, "", $5); print $5}')"
found="$(grep -E "$eds" <<<"$needed")" && fail "the application links the task lists' libraries: $(tr '\n' ' ' <<<"$found")"

module="$(libraries "$3")"
for lib in libecal libedataserver; do grep -q "^$lib" <<<"$module" || fail "the module does not link $lib"; done
exports="$(nm -D --defined-only "$3" | awk '{print $3}')"
[ "$exports" = "jotwing_eds_module_v1" ] || fail "the module exports more than its entry point: $(tr '\n' ' ' <<<"$exports")"

((failures)) && exit 1
echo "neither program links Evolution Data Server; the module does, and exports its entry point alone"
