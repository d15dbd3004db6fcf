#!/bin/bash
# The path of a pack author: scripts/build-pack makes the installer of a small
# pack, with a name, an address, a mail link and a key of other lengths than
# the default ones, into a temporary folder (its payload's path holding ";",
# spaces, quotes and accents); the default build stays as it was; the
# end-to-end scenarios install that pack under Wine. Then: a second build in
# a fresh folder is byte-identical, a signed build verifies and installs, and
# the folder re-used under a new name keeps only the new executable.
#
# Usage: own-pack.sh --default-build DIR --work DIR --ziptool PATH --probe EXE --talven EXE
set -u

while [ $# -gt 0 ]; do
  case $1 in
    --default-build) default_build=$2 ;;
    --work) work=$2 ;;
    --probe) probe=$2 ;;
    --talven) talven=$2 ;;
    --ziptool) ziptool=$2 ;;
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
# build-pack takes the payload through a path with the characters that
# break a build that passes it on carelessly: ";" (CMake's list separator),
# spaces, quotes and letters beyond ASCII.
odd_folder="$temp/pa;th 'q\" é"
mkdir -p "$odd_folder"
cp "$temp/pack.zip" "$odd_folder/p;ack é.zip"
payload="$odd_folder/p;ack é.zip"

# What the default build holds before: its cache and every installer in it.
fingerprint() {
  find "$default_build" -name CMakeCache.txt -o -name '*.exe' -path '*/app/*' |
    sort | xargs -d '\n' sha256sum
}
before=$(fingerprint)

"$root/scripts/build-pack" --payload "$payload" --name "$NAME" --site "$SITE" \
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
  --ziptool "$ziptool" --probe "$probe" --talven "$talven" --installer "$exe" --payload "$temp/pack.zip" \
  --name "$NAME" --site "$SITE" --mail "$MAIL" full_run site mail temp_denied || failures=$((failures + 1))

# Two builds of one pack in two fresh folders are the same bytes.
again=$temp/again
"$root/scripts/build-pack" --payload "$payload" --name "$NAME" --site "$SITE" \
  --mail "$MAIL" --key "$KEY" --out "$again" >"$temp/again.out" 2>"$temp/again.err" ||
  { tail -n 30 "$temp/again.err"; fail "the second build failed"; exit 1; }
unsigned_sum=$(sha256sum <"$exe")
[ "$(sha256sum <"$again/app/$NAME.exe")" = "$unsigned_sum" ] ||
  fail "two builds of one pack differ: $(cmp "$exe" "$again/app/$NAME.exe" | head -n 1)"

# A signed build, with a self-signed certificate made here (its password
# only ever in files): osslsigncode accepts the signature, the signature
# taken off gives the unsigned bytes back, and the installer installs.
printf 'Brume-du-matin\n' >"$temp/password"
cp "$temp/password" "$temp/password-again"
openssl req -x509 -newkey rsa:2048 -keyout "$temp/key.pem" -out "$temp/cert.pem" -days 7 \
  -subj "/CN=Orvalis pack test" -passout "file:$temp/password" 2>/dev/null &&
  openssl pkcs12 -export -out "$temp/cert.pfx" -inkey "$temp/key.pem" -in "$temp/cert.pem" \
    -passin "file:$temp/password" -passout "file:$temp/password-again" ||
  { fail "openssl could not make the test certificate"; exit 1; }
"$root/scripts/build-pack" --payload "$payload" --name "$NAME" --site "$SITE" \
  --mail "$MAIL" --key "$KEY" --out "$again" --sign "$temp/cert.pfx" \
  --sign-password-file "$temp/password" >"$temp/signed.out" 2>"$temp/signed.err" ||
  { tail -n 30 "$temp/signed.err"; fail "the signed build failed"; exit 1; }
signed=$again/app/$NAME.exe
! grep -q Brume-du-matin "$temp/signed.out" "$temp/signed.err" || fail "the password was printed"
osslsigncode verify -CAfile "$temp/cert.pem" -in "$signed" >"$temp/verify.out" 2>&1 ||
  { cat "$temp/verify.out"; fail "osslsigncode verify refused the signed installer"; }
osslsigncode remove-signature -in "$signed" -out "$temp/signature-removed.exe" >/dev/null 2>&1
[ "$(sha256sum <"$temp/signature-removed.exe")" = "$unsigned_sum" ] ||
  fail "the signed installer without its signature is not the unsigned one"
bash "$here/run-e2e.sh" --work "$work/signed" --screenshots "$work/screenshots-signed" \
  --ziptool "$ziptool" --probe "$probe" --talven "$talven" --installer "$signed" --payload "$temp/pack.zip" \
  --name "$NAME" --site "$SITE" --mail "$MAIL" full_run || failures=$((failures + 1))

# The first folder built again under another name keeps only the new
# executable.
"$root/scripts/build-pack" --payload "$payload" --name "Autre pack" --out "$temp/build" \
  >"$temp/renamed.out" 2>"$temp/renamed.err" ||
  { tail -n 30 "$temp/renamed.err"; fail "the build under a new name failed"; }
# It left out --site, --mail and --key: one line says each default.
for option in --site --mail --key; do
  [ "$(grep -c -- "^build-pack: $option left out: " "$temp/renamed.err")" = 1 ] ||
    fail "no one line on the default of $option"
done
[ "$(cd "$temp/build/app" && ls -- *.exe)" = "Autre pack.exe" ] ||
  fail "the folder holds $(cd "$temp/build/app" && ls -- *.exe | tr '\n' ',') after a new name"
[ $failures -eq 0 ]
