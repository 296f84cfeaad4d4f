#!/usr/bin/env bash
# scripts/package-windows with a certificate in the environment: a throwaway code-signing certificate
# made here, in a PKCS#12 file whose password holds blanks and quotes. Both programs in the zip must
# carry an Authenticode signature that osslsigncode verifies against that certificate; a wrong password
# must fail the packaging instead of shipping unsigned programs.
# Arguments: the source tree, the Windows build folder.
set -euo pipefail
top=$1
build=$2
zip=$build/RaduzizoKRU-3.4-win64.zip

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
password="throwaway \"pass\" word's"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=RaduzizoKRU test signer" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$scratch/key.pem" -out "$scratch/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$scratch/key.pem" -in "$scratch/cert.pem" -out "$scratch/signer.p12" \
  -passout fd:3 3< <(printf '%s' "$password")

output=$(KRU_SIGN_PKCS12=$scratch/signer.p12 KRU_SIGN_PASSWORD=$password BUILD_DIR=$build \
  "$top/scripts/package-windows" 2>&1) || fail "scripts/package-windows failed: $output"
grep -q "^package-windows: signed RaduzizoKRU.exe and raduzizokru-cli.exe" <<<"$output" ||
  fail "no word of the signature: $output"
! grep -q UNSIGNED <<<"$output" || fail "a signed zip is said to be unsigned: $output"

unzip -q "$zip" -d "$scratch/unpacked"
for program in RaduzizoKRU.exe raduzizokru-cli.exe; do
  image=$scratch/unpacked/RaduzizoKRU-3.4-win64/$program
  verified=$(osslsigncode verify -CAfile "$scratch/cert.pem" -in "$image" 2>&1) ||
    fail "$program: the signature does not verify: $verified"
  grep -q "RaduzizoKRU test signer" <<<"$verified" || fail "$program is not signed by the test certificate"
done

if output=$(KRU_SIGN_PKCS12=$scratch/signer.p12 KRU_SIGN_PASSWORD=wrong BUILD_DIR=$build \
  "$top/scripts/package-windows" 2>&1); then
  fail "a wrong certificate password still made a zip: $output"
fi
[ ! -e "$zip" ] || fail "a wrong certificate password left a zip behind"
echo "both programs signed and verified; a wrong password fails the packaging"
