#!/bin/bash
# The path of a pack author: scripts/build-pack makes the installer of a small
# pack, with a name, an address, a mail link and a key of other lengths than
# the default ones, into a temporary folder; the default build stays as it
# was; the end-to-end scenarios install that pack under Wine.
#
# Usage: own-pack.sh --default-build DIR --work DIR --probe EXE --talven EXE
set -u

while [ $# -gt 0 ]; do
  case $1 in
    --default-build) default_build=$2 ;;
    --work) work=$2 ;;
    --probe) probe=$2 ;;
    --talven) talven=$2 ;;
    *) echo "own-pack.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
# Shares the processors with the other tests unless told otherwise.
export JOBS=${JOBS:-4}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

readonly NAME="Fête d'été"
readonly SITE=http://fete.example/programme
readonly MAIL="mailto:organisation.fete@village.example"
readonly KEY=Brume7

temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

python3 "$here/make_payloads.py" folders "$temp/pack.zip" || exit 1

# What the default build holds before: its cache and every installer in it.
fingerprint() {
  find "$default_build" -name CMakeCache.txt -o -name '*.exe' -path '*/app/*' |
    sort | xargs -d '\n' sha256sum
}
before=$(fingerprint)

"$root/scripts/build-pack" --payload "$temp/pack.zip" --name "$NAME" --site "$SITE" \
  --mail "$MAIL" --key "$KEY" --out "$temp/build" >"$temp/build-pack.out" 2>"$temp/build-pack.err"
status=$?
exe=$(tail -n 1 "$temp/build-pack.out")
if [ $status -ne 0 ]; then
  tail -n 30 "$temp/build-pack.err"
  fail "scripts/build-pack exited with $status"
  exit 1
fi
[ "$exe" = "$temp/build/app/$NAME.exe" ] || fail "last line is '$exe', not $temp/build/app/$NAME.exe"
[ -f "$exe" ] || { fail "no installer at $exe"; exit 1; }
[ "$(fingerprint)" = "$before" ] || fail "the default build $default_build changed"

bash "$here/run-e2e.sh" --work "$work" --screenshots "$work/screenshots" \
  --probe "$probe" --talven "$talven" --installer "$exe" --payload "$temp/pack.zip" \
  --name "$NAME" --site "$SITE" --mail "$MAIL" full_run site mail temp_denied || failures=$((failures + 1))
[ $failures -eq 0 ]
