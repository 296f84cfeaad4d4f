# shellcheck shell=bash
# Checks a Windows program or DLL for what an installation beside the scripts needs: 64-bit code
# (the programs are 64-bit, and a 64-bit program cannot load a 32-bit DLL) and imports of Windows' own
# DLLs only. Prints the reason and returns 1 otherwise.
windows_system_dlls='^(advapi32|bcrypt|comctl32|comdlg32|crypt32|gdi32|kernel32|mpr|msvcrt|ole32|oleaut32|psapi|secur32|shell32|shlwapi|user32|uxtheme|version|wldap32|ws2_32)\.dll$'

check_windows_image() {
  local file=$1 format foreign
  format=$(x86_64-w64-mingw32-objdump -f "$file" 2>/dev/null | sed -n 's/.*file format //p')
  if [ "$format" != pei-x86-64 ]; then
    echo "$file is not 64-bit Windows code (${format:-not a Windows image})" >&2
    return 1
  fi
  foreign=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    tr 'A-Z' 'a-z' | grep -Ev "$windows_system_dlls" || true)
  if [ -n "$foreign" ]; then
    echo "$file imports DLLs that are not part of Windows:" $foreign >&2
    return 1
  fi
}
