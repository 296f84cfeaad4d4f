#!/usr/bin/env bash
# The program needs nothing beside it but the client DLLs it loads itself: every DLL it imports is one
# of Windows' own. Argument: the program.
set -euo pipefail
imports=$(x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print toupper($3)}' | sort -u)
[ -n "$imports" ] || { echo "FAILED: no imports read from $1" >&2; exit 1; }
status=0
for dll in $imports; do
  case $dll in
    KERNEL32.DLL | USER32.DLL | GDI32.DLL | MSVCRT.DLL | ADVAPI32.DLL | SHELL32.DLL | OLE32.DLL | CRYPT32.DLL | BCRYPT.DLL) ;;
    *) echo "FAILED: $1 imports $dll, which Windows does not bring" >&2; status=1 ;;
  esac
done
echo "imports: $imports"
exit "$status"
