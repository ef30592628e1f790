#!/usr/bin/env bash
# Runs a command of this tree on a brand-new Debian 12 (minbase, with git and
# ca-certificates only), as a new user would after cloning: the commit at HEAD
# of this checkout is cloned into the new system's /root/cindervault, and the
# command runs there as root, in a clean environment, without standard input.
#
#   fresh-machine.sh [--expect FILE]... [--file FILE]... COMMAND
#
# COMMAND is one shell command line, e.g. 'bash scripts/render-demo.sh'. Each
# --expect names a file (relative to the clone) that COMMAND must have written,
# not empty. Each --file is a file of this machine (a package to install, say)
# copied into the clone's top folder under its own name before COMMAND runs. Exits with COMMAND's status, or 1 where an expected file is
# missing. Needs root (mmdebstrap, mount, chroot); uncommitted changes are not
# part of what the new system receives.
#
# The bootstrapped system is kept as a tarball for the day in
# /var/cache/cindervault-fresh-machine; each run unpacks it anew into a
# directory of its own below /var/tmp, removed afterwards. The new system's
# mounts live in a mount and PID namespace of their own: they are undone when
# the run ends, however it ends (the trap unmounts them; the kernel drops the
# namespace, and every process left in it, if the run is killed outright).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

usage() { # usage <exit status>: the comment above, as help (on stderr after a wrong call)
    local help
    help=$(sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0")
    if [ "$1" -eq 0 ]; then echo "$help"; else echo "$help" >&2; fi
    exit "$1"
}

# Inside the namespaces: mount what the system needs, run, unmount.
if [ "${1:-}" = "--inside" ]; then
    root="$2" command="$3"
    mounted=()
    unmountAll() {
        local i
        for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
            umount "${mounted[$i]}" || umount -l "${mounted[$i]}" || true
        done
        mounted=()
    }
    trap unmountAll EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    attach() { # attach <mount point> <mount arguments...>
        local point="$1"
        shift
        mount "$@" "$point"
        mounted+=("$point")
    }
    attach "$root/dev" --bind /dev
    attach "$root/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts
    attach "$root/dev/ptmx" --bind "$root/dev/pts/ptmx"
    attach "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
    attach "$root/proc" -t proc proc
    attach "$root/sys" --bind /sys
    cp /etc/resolv.conf /etc/hosts "$root/etc/"
    status=0
    env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        chroot "$root" /bin/bash -c 'cd /root/cindervault && eval "$1"' fresh-machine "$command" \
        </dev/null || status=$?
    exit "$status"
fi

expected=()
handed=()
while [ $# -gt 0 ]; do
    case "$1" in
        --expect)
            [ $# -ge 2 ] || usage 2
            expected+=("$2")
            shift 2
            ;;
        --file)
            [ $# -ge 2 ] && [ -f "$2" ] || usage 2
            handed+=("$(realpath "$2")")
            shift 2
            ;;
        -h | --help) usage 0 ;;
        -*) usage 2 ;;
        *) break ;;
    esac
done
[ $# -eq 1 ] || usage 2
command="$1"

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-machine.sh: needs root (it bootstraps a system and mounts /dev, /proc and /sys into it)" >&2
    exit 2
fi
head=$(git -C "$here" rev-parse --verify HEAD)
if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
    echo "fresh-machine.sh: note: the checkout has uncommitted changes; the new system gets $head without them" >&2
fi
bash "$here/scripts/install-deps.sh" fresh-machine

# The bootstrapped system, made once a day. The new system reaches the
# package archive as this machine does: the same sources and apt options.
cache=/var/cache/cindervault-fresh-machine
# Kept from other users: the apt options it carries may hold what reaches the archive.
mkdir -p -m 0700 "$cache"
chmod 0700 "$cache"
aptOptions=()
for file in /etc/apt/apt.conf.d/*; do
    [ -f "$file" ] && aptOptions+=("--aptopt=$file")
done
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
tarball="$cache/bookworm-minbase-$(date -u +%Y%m%d).tar"

# A run's tree holds its lock for the run's life. A tree whose lock is free
# belongs to a run that was killed before its clean-up: it is removed here,
# under the cache's lock, which also covers making the tarball and a new tree.
mountedBelow() { # prints the mount points at or below a directory
    awk -v dir="$1" '$5 == dir || index($5, dir "/") == 1 { print $5 }' /proc/self/mountinfo
}
exec 9>"$cache/lock"
flock 9
if [ ! -f "$tarball" ] || [ ! -s "$tarball" ]; then
    rm -rf "$cache"/bookworm-minbase-*
    echo "Bootstrapping a brand-new Debian 12 into $tarball"
    started=$SECONDS
    mmdebstrap --quiet --variant=minbase --format=tar --include=ca-certificates,git "${aptOptions[@]}" \
        bookworm "${tarball%.tar}.part.tar" "$sources"
    mv "${tarball%.tar}.part.tar" "$tarball"
    echo "Bootstrapped in $((SECONDS - started)) s"
fi
for stale in /var/tmp/cindervault-fresh.*; do
    [ -d "$stale" ] || continue
    if [ -f "$stale/lock" ] && ! flock -n "$stale/lock" true; then continue; fi
    [ -z "$(mountedBelow "$stale")" ] && rm -rf --one-file-system "$stale"
done
work=$(mktemp -d /var/tmp/cindervault-fresh.XXXXXX)
exec 8>"$work/lock"
flock 8
exec 9>&-

removeWork() {
    local left
    left=$(mountedBelow "$work")
    if [ -n "$left" ]; then
        echo "fresh-machine.sh: still mounted, $work left in place:" $left >&2
        return
    fi
    rm -rf --one-file-system "$work"
}
trap removeWork EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

root="$work/root"
mkdir "$root"
tar -C "$root" -xf "$tarball"
clone="$root/root/cindervault"
git init -q "$clone"
git -C "$clone" fetch -q --depth=1 "$here" "$head"
git -C "$clone" checkout -q --detach FETCH_HEAD
for file in "${handed[@]}"; do
    cp "$file" "$clone/"
done
echo "Running on a brand-new Debian 12, at $(git -C "$clone" log -1 --format='%h %s'): $command"

status=0
unshare --mount --propagation private --pid --fork --kill-child \
    bash "$0" --inside "$root" "$command" || status=$?
if [ "$status" -ne 0 ]; then
    echo "fresh-machine.sh: '$command' failed on the brand-new Debian 12 (exit status $status)" >&2
    exit "$status"
fi
for file in "${expected[@]}"; do
    if [ ! -s "$clone/$file" ]; then
        echo "fresh-machine.sh: '$command' exited 0 but did not write $file" >&2
        exit 1
    fi
done
