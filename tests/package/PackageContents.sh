#!/usr/bin/env bash
# The release zip as an operator unpacks it: scripts/package-windows makes it from this build, then
# every file is checked. The programs and DLLs are 64-bit and import Windows' own DLLs only; libpq.dll
# has OpenSSL linked in; every DLL
# comes with the licence texts of the source packages it was built from and is named in README.txt as
# included; fbclient.dll has firebird.msg beside it; the text files have Windows line ends; the sample
# RaduzizoKRU.ini reads as it says through the programs' settings reader (SampleIniTest under Wine);
# README.txt names every script and log the programs use; both programs carry their version
# information, icon and manifest (ProgramResourcesTest under Wine).
# Arguments: the source tree, the Windows build folder, SampleIniTest.exe, ProgramResourcesTest.exe.
set -euo pipefail
top=$1
build=$2
ini_test=$3
resources_test=$4
. "$top/scripts/lib/windows-image.sh"
zip=$build/RaduzizoKRU-3.4-win64.zip

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# No certificate in the environment: the zip ships unsigned, and the script says so.
output=$(env -u KRU_SIGN_PKCS12 -u KRU_SIGN_PASSWORD BUILD_DIR="$build" "$top/scripts/package-windows" 2>&1) ||
  fail "scripts/package-windows failed: $output"
grep -q "^package-windows: UNSIGNED" <<<"$output" || fail "the unsigned zip is not said to be unsigned: $output"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"
[ "$(ls "$unpacked")" = RaduzizoKRU-3.4-win64 ] || fail "the zip holds more than its one folder: $(ls "$unpacked")"
folder=$unpacked/RaduzizoKRU-3.4-win64

for file in RaduzizoKRU.exe raduzizokru-cli.exe RaduzizoKRU.ini README.txt; do
  [ -s "$folder/$file" ] || fail "$file is missing"
done
for file in RaduzizoKRU.ini README.txt; do
  [ "$(grep -c $'\r$' "$folder/$file")" = "$(wc -l <"$folder/$file")" ] || fail "$file has lines without CR LF"
done
tr -d '\r' <"$folder/README.txt" >"$unpacked/readme"
included=$(sed -n '/^Included/,/^Brought/p' "$unpacked/readme")

dlls=0
for image in "$folder"/*.exe "$folder"/*.dll; do
  [ -e "$image" ] || continue
  check_windows_image "$image" || fail "$(basename "$image") cannot go beside the programs"
  case $image in *.exe) continue ;; esac
  dll=$(basename "$image")
  dlls=$((dlls + 1))
  sources=$folder/licences/$dll.txt
  [ -s "$sources" ] || fail "$dll has no list of its source packages"
  named=$(grep -F "  $dll from " <<<"$included") || fail "README.txt does not name $dll as included"
  while read -r package version; do
    [ -n "$(find "$folder/licences/$package" -type f -size +0 2>/dev/null)" ] ||
      fail "$dll: no licence text of $package"
    grep -qF "$package $version" <<<"$named" || fail "README.txt does not name $package in $dll"
  done <"$sources"
  # The DLL comes from its own source package, the first listed; the others are built into it.
  own=$(head -1 "$sources")
  [ "$named" = "  $dll from $own" ] || [[ $named == "  $dll from $own ("*" built in)" ]] ||
    fail "README.txt names $dll as from another package than its own: $named"
done
[ "$dlls" -gt 0 ] || fail "no client DLL in the zip (scripts/build-windows-clients)"
# libpq.dll speaks SSL by itself: OpenSSL is linked in, and no other DLL is asked for.
if [ -e "$folder/libpq.dll" ]; then
  ! grep -qa 'when SSL support is not compiled in' "$folder/libpq.dll" || fail "libpq.dll was built without SSL"
  grep -qa 'by <appro@openssl.org>' "$folder/libpq.dll" || fail "libpq.dll has no OpenSSL in it"
  [ -s "$folder/licences/openssl/LICENSE.txt" ] || fail "OpenSSL's licence text is missing"
fi
! grep -qi 'built with OpenSSL' "$unpacked/readme" || fail "README.txt still asks for an SSL libpq.dll"
[ ! -e "$folder/fbclient.dll" ] || [ -s "$folder/firebird.msg" ] || fail "fbclient.dll without firebird.msg"

# Every script and log file name the engine uses, as its sources spell them.
names=$(sed -n 's/^constexpr const char\* k[A-Za-z]*\(Script\|Log\) = "\([^"]*\)";$/\2/p' "$top/engine/PassPlan.cpp")
[ -n "$names" ] || fail "the script and log names were not found in engine/PassPlan.cpp"
for name in $names; do
  grep -qwF "$name" "$unpacked/readme" || fail "README.txt does not name $name"
done

# Wine's drive Z: is the root of the file system.
KRU_PACKAGE_FOLDER="Z:${folder//\//\\}" /usr/lib/wine/wine64 "$resources_test" ||
  fail "the programs' version information, icon or manifest is not as it should be"
KRU_SAMPLE_INI="Z:${folder//\//\\}\\RaduzizoKRU.ini" /usr/lib/wine/wine64 "$ini_test" ||
  fail "the sample RaduzizoKRU.ini does not read as it says"
echo "release zip: $dlls client DLLs with their licences, programs and DLLs import Windows' own DLLs only"
