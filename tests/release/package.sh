#!/usr/bin/env bash
# The Debian package on a brand-new Debian 12, as root (scripts/fresh-machine.sh
# hands it over): apt installs it with what it depends on; lv2ls lists the
# plug-in; Ardour 7's VST 2.4 and VST 3 scanners load it, and a headless Ardour
# session with no path set finds both where Ardour searches by default and
# makes instances; the renderer, with no build tree anywhere,
# renders its demo through the installed VST 2.4 plug-in, to the bits the
# release build renders; apt-get purge leaves no file of the package behind.
#   package.sh <package.deb> <version> <sha256 of the demo's wet file>
set -euo pipefail
deb="$(realpath "$1")" version="$2" wetSum="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
apt() { apt-get -o DPkg::Lock::Timeout=600 -q -y "$@"; }
work=$(mktemp -d)

apt update >/dev/null
apt install --no-install-recommends "$deb" >"$work/install.log" || { cat "$work/install.log"; fail "apt-get install"; }
[ "$(dpkg-query -W -f='${Status} ${Version}' cindervault)" = "install ok installed $version" ] ||
    fail "cindervault $version is not installed"
dpkg -L cindervault | sort >"$work/files"
while read -r path; do
    [ -f "$path" ] || continue
    if ldd "$path" 2>/dev/null | grep -q 'not found'; then
        ldd "$path"
        fail "$path needs a library the package did not pull in"
    fi
done <"$work/files"
echo "installed: cindervault $version and what it depends on"

# The renderer, outside any build tree, in a folder of its own.
cd "$work"
cindervault-render --version | grep -qx "cindervault-render $version" || fail "cindervault-render --version"
cindervault-render --quiet || fail "cindervault-render (the demo) failed"
echo "$wetSum  cindervault-demo-wet.wav" | sha256sum --quiet -c - ||
    fail "the demo's wet file differs from the release build's"
mv /usr/lib/lxvst/Cindervault.so "$work/moved.so"
if cindervault-render --quiet --force >/dev/null 2>&1; then
    fail "the renderer rendered without /usr/lib/lxvst/Cindervault.so: it does not load the installed plug-in"
fi
mv "$work/moved.so" /usr/lib/lxvst/Cindervault.so
echo "renderer: the demo through /usr/lib/lxvst/Cindervault.so, the release build's bits"

# The hosts' tools, after the package (so that it had to bring its own dependencies).
apt install --no-install-recommends lilv-utils ardour >"$work/tools.log" || { cat "$work/tools.log"; fail "the hosts"; }
env -u LV2_PATH lv2ls >"$work/lv2ls"
grep -qx urn:brackenfold:cindervault "$work/lv2ls" || { cat "$work/lv2ls"; fail "lv2ls does not list the plug-in"; }
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
scan() { # scan <scanner> <plug-in>: Ardour's scanner loads it and writes its cache entry
    LD_LIBRARY_PATH=/usr/lib/ardour7 "/usr/lib/ardour7/$1" -f "$2" >"$work/scan.log" 2>&1 ||
        { cat "$work/scan.log"; fail "$1 failed on $2"; }
}
scan ardour-vst-scanner /usr/lib/lxvst/Cindervault.so
grep -q "Found Plugin: .* Cindervault" "$work/scan.log" || { cat "$work/scan.log"; fail "no VST 2.4 plug-in found"; }
scan ardour-vst3-scanner /usr/lib/vst3/Cindervault.vst3
grep -qF 'name="Cindervault"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i || { cat "$work/scan.log"; fail "no VST 3 class found"; }
grep -qF "version=\"$version\"" "$XDG_CACHE_HOME"/ardour7/vst/*.v3i || fail "Ardour reads no version $version"
# A headless Ardour session with no VST3_PATH or LXVST_PATH: Ardour's own
# default folders lead it to the installed files, and it makes an instance.
cat >"$work/find.lua" <<'LUA'
ARDOUR.config ():set_hide_dummy_backend (false)
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
assert (AudioEngine:start (false) == 0, "the engine did not start")
local session = create_session (arg[1], "find", 48000)
assert (session, "no session")
for _, plugin in ipairs ({{"970169CF698A4FA482E898817D4F9C53", ARDOUR.PluginType.VST3, "VST3"},
                          {"Cindervault", ARDOUR.PluginType.LXVST, "LXVST"}}) do
    local info = ARDOUR.LuaAPI.new_plugin_info (plugin[1], plugin[2])
    if not info:isnil () then
        local instance = ARDOUR.LuaAPI.new_plugin (session, plugin[1], plugin[2], "")
        print ("found", plugin[3], info.path, instance:isnil () and "no instance" or "instance")
    end
end
close_session ()
LUA
env -u VST3_PATH -u LXVST_PATH timeout 120 ardour7-lua "$work/find.lua" "$work/session" >"$work/find.log" 2>&1 ||
    { cat "$work/find.log"; fail "the Ardour session failed"; }
for expected in "found VST3 /usr/lib/vst3/Cindervault.vst3/Contents/x86_64-linux/Cindervault.so instance" \
    "found LXVST /usr/lib/lxvst/Cindervault.so instance"; do
    grep -qxF "$expected" "$work/find.log" || { cat "$work/find.log"; fail "Ardour, by default, did not: $expected"; }
done
echo "hosts: lv2ls lists the URI; Ardour, with its default folders, finds and instantiates the VST 3 and VST 2.4 files"

cd /
apt purge cindervault >"$work/purge.log" || { cat "$work/purge.log"; fail "apt-get purge"; }
dpkg-query -W cindervault >/dev/null 2>&1 && fail "dpkg still knows the package after the purge"
left=$(while read -r path; do [ -e "$path" ] && [ ! -d "$path" ] && echo "$path"; done <"$work/files" || true)
[ -z "$left" ] || fail "left after the purge: $left"
for folder in /usr/lib/lv2/Cindervault.lv2 /usr/lib/vst3/Cindervault.vst3 /usr/share/doc/cindervault; do
    [ ! -e "$folder" ] || fail "left after the purge: $folder"
done
stray=$(find / -xdev \( -path /root/cindervault -o -path "$work" -o -path /proc \) -prune -o \
    -iname '*cindervault*' ! -path "$deb" -print)
[ -z "$stray" ] || fail "files named after the package are left after the purge: $stray"
echo "purged: no file of the package is left"
