# shellcheck shell=bash
# What the Windows checks need of Wine, sourced by the scripts that run
# them: wine and wineserver, the programs (empty when Wine is not
# installed; Debian keeps them in /usr/lib/wine, off PATH), and
# windows_path PATH, the Windows path under which Wine sees a file of
# this machine (drive Z:).
wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine=$(command -v wine || true)
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || [ ! -x /usr/lib/wine/wineserver ] || wineserver=/usr/lib/wine/wineserver
windows_path() { local path="Z:$1"; echo "${path//\//\\}"; }
