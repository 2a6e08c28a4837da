#!/bin/bash
# Makes the Wine prefix that every Windows test starts from (a copy of it, see wine-run.sh):
# made once per Wine version and version of this script, as it takes a while and ~0.7 GB.
#   tests/windows/wine-prefix.sh TEMPLATE
set -euo pipefail
template=${1:?usage: wine-prefix.sh TEMPLATE}
stamp="$(wine --version 2>/dev/null) $(sha256sum "$0" | cut -c1-16)"
[[ -f $template/.made && $(cat "$template/.made") == "$stamp" ]] && exit 0

rm -rf "$template"
mkdir -p "$template"
export WINEPREFIX=$template WINEARCH=win64 WINEDEBUG=-all
# Wine sees none of this machine's fonts (see no-host-fonts.conf), here and in every test.
export FONTCONFIG_FILE=$(dirname "$(readlink -f "$0")")/no-host-fonts.conf
# Neither the .NET nor the web-browser run-time: Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
log=$template.log
trap 'echo "wine-prefix: failed; see $log" >&2; tail -20 "$log" >&2' ERR
wineboot --init >"$log" 2>&1

# Wine's HID bus reads udev's devices only with its SDL bus off. The window manager draws the
# frames of Wine's windows (the end-to-end tests read a window's client area as its X window).
# No font is mapped to another: the program draws from the fonts it brings.
cat >"$template/drive_c/krm.reg" <<'EOF'
REGEDIT4

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\winebus]
"Enable SDL"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="Y"
"Decorated"="Y"
EOF
wine regedit /S 'C:\krm.reg' >>"$log" 2>&1
wineserver --wait
grep -q '"Enable SDL"=dword:00000000' "$template/system.reg"
rm "$template/drive_c/krm.reg"

# Wine takes the user's display language from the Unix locale it starts in, and only from one
# that the C library can load. The end-to-end tests name a language through LC_ALL, with these
# locales (LOCPATH; a test's locale needs no root and leaves the machine's alone).
locales=$template-locales
rm -rf "$locales"
mkdir -p "$locales"
for locale in en_US fr_FR de_DE es_ES it_IT nl_NL ru_RU pt_PT zh_CN zh_TW ko_KR ja_JP; do
  # localedef's status 1 means warnings about the locale's sources, with the locale written.
  localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8" >>"$log" 2>&1 || [[ $? -eq 1 ]]
  [[ -f $locales/$locale.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES ]]
done
echo "$stamp" >"$template/.made"
