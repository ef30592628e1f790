#!/usr/bin/env bash
# Builds the release artifacts of this checkout's commit into dist/:
#   Cindervault-<version>-windows-setup.exe   the Windows installer (64- and 32-bit)
#   cindervault_<version>_amd64.deb           the Debian package
#   Cindervault-<version>-linux-x86_64.tar.gz the Linux plug-ins, by format
#   Cindervault-<version>-windows.zip         the Windows plug-ins, by format
#   SHA256SUMS                                the checksums of the four
#
#   release.sh [--snapshot] [--dist DIR] [--work DIR] [--jobs N]
#   release.sh --print-version [--snapshot]
#
# A release is a clean checkout whose HEAD carries the tag v<version>, the
# version being project(... VERSION) in CMakeLists.txt. --snapshot builds any
# commit, a dirty tree too, and marks the version: 1.0.0+git<date>.<commit>
# (.dirty for uncommitted changes). Two runs on one commit give the same bytes,
# in any folder and at any time: every time stamp is the commit's
# (SOURCE_DATE_EPOCH). --dist names the output folder (default dist/), --work
# the build folder (default builds/release/); --print-version prints the
# version it would build and exits. A failing step stops the run, named.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

snapshot=0 printVersion=0 dist="$here/dist" work="$here/builds/release" jobs=$(nproc)
while [ $# -gt 0 ]; do
    case "$1" in
        --snapshot) snapshot=1; shift ;;
        --print-version) printVersion=1; shift ;;
        --dist) dist="$(realpath -m "$2")"; shift 2 ;;
        --work) work="$(realpath -m "$2")"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        -h | --help) sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
        *) echo "release.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
    esac
done
refuse() { echo "release.sh: $*" >&2; exit 1; }

# The version, from its one place.
version=$(sed -n 's/^project(Cindervault VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || refuse "no project(Cindervault VERSION x.y.z) in CMakeLists.txt"
commit=$(git rev-parse --verify HEAD)
dirty=$(git status --porcelain)
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
label=""
if [ "$snapshot" -eq 1 ]; then
    label="+git$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y%m%d).$(git rev-parse --short=7 HEAD)"
    [ -z "$dirty" ] || label="$label.dirty"
else
    if [ -n "$dirty" ]; then
        refuse "the tree has changes a release would not contain (commit or stash them, or build a --snapshot):"$'\n'"$dirty"
    fi
    if ! git tag --points-at HEAD | grep -x "v$version" >/dev/null; then
        refuse "HEAD (${commit:0:7}) is not tagged v$version, the version in CMakeLists.txt: tag the release" \
            "commit (git tag -a v$version) or build a --snapshot"
    fi
    logged=$(sed -n '1s/^cindervault (\([^)]*\)).*/\1/p' packaging/debian/changelog)
    if [ "$logged" != "$version" ]; then
        refuse "the latest entry of packaging/debian/changelog is $logged, not $version: add the release's entry"
    fi
fi
fullVersion="$version$label"
if [ "$printVersion" -eq 1 ]; then
    echo "$fullVersion"
    exit 0
fi

# step <name> <command...>: one step of the release; a failure stops it, named.
step() {
    local name="$1"
    shift
    echo "==== release step: $name"
    "$@" || refuse "step '$name' failed (exit status $?)"
}

# Everything the steps produce depends on the commit and the tree only.
export LC_ALL=C.UTF-8 TZ=UTC
umask 022
stage="$work/stage"
rm -rf "$work" "$dist"
mkdir -p "$work" "$dist"

configureAndBuild() { # configureAndBuild <tree> <cmake options...> -- <targets...>
    local tree="$1" options=() targets=()
    shift
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    targets=("$@")
    cmake -S "$here" -B "$work/$tree" -DCMAKE_BUILD_TYPE=Release -DCINDERVAULT_VERSION_LABEL="$label" \
        -DCINDERVAULT_BUILD_TESTS=OFF -DCINDERVAULT_BUILD_BENCH=OFF "${options[@]}" >"$work/$tree.configure.log" ||
        { cat "$work/$tree.configure.log"; return 1; }
    cmake --build "$work/$tree" -j"$jobs" ${targets[@]:+--target "${targets[@]}"}
}
toolchain() { echo "-DCMAKE_TOOLCHAIN_FILE=$here/cmake/toolchains/mingw-w64-$1.cmake"; }
step "check the dependencies" bash scripts/install-deps.sh release toolchain vst lv2 editor render
step "build the Linux plug-ins and renderer" configureAndBuild linux -DCINDERVAULT_BUILD_AU=OFF -- \
    Cindervault cindervault_vst3 cindervault_clap cindervault_lv2_bundle cindervault-render
step "build the Windows x86-64 plug-ins" configureAndBuild win64 "$(toolchain x86_64)" -- \
    Cindervault64 cindervault_vst3 cindervault_clap
step "build the Windows i686 plug-ins" configureAndBuild win32 "$(toolchain i686)" -- \
    Cindervault32 cindervault_vst3 cindervault_clap

# The Linux files, installed below /usr as the package holds them, stripped as
# Debian ships binaries; the archive takes the same files.
installLinux() {
    local component
    for component in vst vst3 clap lv2 renderer; do
        DESTDIR="$stage/deb" cmake --install "$work/linux" --component "$component" --prefix /usr >/dev/null
    done
    find "$stage/deb" -type f \( -name '*.so' -o -name '*.clap' \) \
        -exec strip --remove-section=.comment --remove-section=.note --strip-unneeded {} + -exec chmod 0644 {} +
    strip --remove-section=.comment --remove-section=.note "$stage/deb/usr/bin/cindervault-render"
}
step "install the Linux files" installLinux

# The Windows files, by format: the two trees' VST 3 modules in one bundle.
installWindows() {
    local bits tree
    mkdir -p "$stage/windows"
    for tree in win64 win32; do
        cmake --install "$work/$tree" --component vst3 --prefix "$stage/windows-vst3" >/dev/null
    done
    mv "$stage/windows-vst3/lib/vst3" "$stage/windows/VST3"
    for bits in 64 32; do
        tree=win$bits
        install -D -m 0644 "$work/$tree/clap/Cindervault.clap" "$stage/windows/CLAP/$bits-bit/Cindervault.clap"
        install -D -m 0644 "$work/$tree/vst/Cindervault$bits.dll" "$stage/windows/VST2/$bits-bit/Cindervault$bits.dll"
    done
    find "$stage/windows" -type f -exec chmod 0644 {} +
}
step "lay out the Windows files" installWindows

# Archives: entries sorted by name, the commit's time, owner root.
readmeAndLicence() { # readmeAndLicence <folder> <line end: unix or dos>
    mkdir -p "$1"
    if [ "$2" = dos ]; then
        sed 's/$/\r/' README.md >"$1/README.txt"
        sed 's/$/\r/' LICENSE >"$1/LICENSE.txt"
    else
        install -m 0644 README.md "$1/README.md"
        install -m 0644 LICENSE "$1/LICENSE"
    fi
}
linuxArchive() {
    local name="Cindervault-$fullVersion-linux-x86_64" top
    top="$stage/tar/$name"
    mkdir -p "$top/LV2" "$top/VST3" "$top/CLAP" "$top/VST2"
    cp -R "$stage/deb/usr/lib/lv2/Cindervault.lv2" "$top/LV2/"
    cp -R "$stage/deb/usr/lib/vst3/Cindervault.vst3" "$top/VST3/"
    cp "$stage/deb/usr/lib/clap/Cindervault.clap" "$top/CLAP/"
    cp "$stage/deb/usr/lib/lxvst/Cindervault.so" "$top/VST2/"
    readmeAndLicence "$top" unix
    tar -C "$stage/tar" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        --mode=u+rwX,go=rX,go-w --format=gnu -cf - "$name" | gzip -9n >"$dist/$name.tar.gz"
}
step "make the Linux archive" linuxArchive
windowsArchive() {
    local name="Cindervault-$fullVersion-windows"
    mkdir -p "$stage/zip"
    cp -R "$stage/windows" "$stage/zip/$name"
    readmeAndLicence "$stage/zip/$name" dos
    python3 "$here/packaging/zip-tree.py" "$stage/zip" "$name" "$dist/$name.zip"
}
step "make the Windows archive" windowsArchive

# The Debian package: the files above, the man page, the documents Debian
# asks for, the dependencies the binaries need, checked by lintian.
debianPackage() {
    local root="$stage/deb" doc="$stage/deb/usr/share/doc/cindervault" meta="$work/debian-meta"
    mkdir -p "$doc" "$root/usr/share/man/man1" "$meta/debian"
    cp packaging/debian/control packaging/debian/copyright "$meta/debian/"
    if [ -n "$label" ]; then
        # A snapshot's own entry on top, so that the package's version is the marked one.
        {
            echo "cindervault ($fullVersion) UNRELEASED; urgency=medium"
            echo
            echo "  * Snapshot of commit $(git rev-parse --short=12 HEAD)${dirty:+ with uncommitted changes}."
            echo
            echo " -- $(sed -n 's/^Maintainer: //p' packaging/debian/control)  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
            echo
            cat packaging/debian/changelog
        } >"$meta/debian/changelog"
    else
        cp packaging/debian/changelog "$meta/debian/changelog"
    fi
    install -m 0644 "$meta/debian/copyright" "$doc/copyright"
    gzip -9n <"$meta/debian/changelog" >"$doc/changelog.gz"
    chmod 0644 "$doc/changelog.gz"
    help2man --no-info --section=1 --source="Cindervault $fullVersion" --version-string="$fullVersion" \
        --name="render audio files through the Cindervault reverb, offline" \
        "$root/usr/bin/cindervault-render" | gzip -9n >"$root/usr/share/man/man1/cindervault-render.1.gz"
    chmod 0644 "$root/usr/share/man/man1/cindervault-render.1.gz"
    mkdir -p "$root/DEBIAN"
    local binaries
    mapfile -t binaries < <(find "$root/usr" -type f \( -name '*.so' -o -name '*.clap' -o -path '*/bin/*' \) | LC_ALL=C sort)
    (cd "$meta" && dpkg-shlibdeps -Tdebian/substvars "${binaries[@]/#/-e}" 2>&1) |
        grep -v 'binaries to analyze should already be installed' || true
    [ -s "$meta/debian/substvars" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; return 1; }
    (cd "$meta" && dpkg-gencontrol -pcindervault -P"$root" -v"$fullVersion" -Vmisc:Depends= -fdebian/files)
    (cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
    chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
    find "$root" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
    dpkg-deb --root-owner-group -Zxz --build "$root" "$dist/cindervault_${fullVersion}_amd64.deb" >/dev/null
}
step "make the Debian package" debianPackage
# A snapshot's changelog entry is UNRELEASED on purpose.
lintianSuppress=()
[ -z "$label" ] || lintianSuppress=(--suppress-tags unreleased-changes)
step "check the Debian package with lintian" \
    lintian --fail-on error,warning --tag-display-limit 0 "${lintianSuppress[@]}" "$dist/cindervault_${fullVersion}_amd64.deb"

kib() { echo $((($(stat -c %s "$stage/windows/$1") + 1023) / 1024)); }
windowsInstaller() {
    readmeAndLicence "$stage/windows-docs" dos
    makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$fullVersion" -DNUMERIC_VERSION="$version.0" \
        -DFILES="$stage/windows" -DDOCS="$stage/windows-docs" \
        -DKIB64_VST3="$(kib VST3/Cindervault.vst3/Contents/x86_64-win/Cindervault.vst3)" \
        -DKIB64_CLAP="$(kib CLAP/64-bit/Cindervault.clap)" -DKIB64_VST2="$(kib VST2/64-bit/Cindervault64.dll)" \
        -DOUTFILE="$dist/Cindervault-$fullVersion-windows-setup.exe" packaging/windows/cindervault.nsi
}
step "make the Windows installer" windowsInstaller

step "write the checksums" bash -c 'cd "$1" && sha256sum $(LC_ALL=C ls | grep -vx SHA256SUMS) >SHA256SUMS' _ "$dist"
step "check the versions in the artifacts" bash tests/release/versions.sh "$dist" "$work" "$fullVersion"
step "check the checksums" bash -c 'cd "$1" && sha256sum --quiet -c SHA256SUMS' _ "$dist"
echo "release.sh: Cindervault $fullVersion of ${commit:0:12} in $dist:"
(cd "$dist" && stat -c '  %n (%s bytes)' *)
