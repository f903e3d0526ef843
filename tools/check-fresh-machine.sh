#!/usr/bin/env bash
# Checks the quick start as a newcomer meets it: a brand-new Debian 12 root (debootstrap, nothing
# else installed), a clone of this repository's current commit in it, and the README's commands
# run there as root, as CI runs them. A machine that already has some of the packages hides a
# missing install step; this one has none of them. Not run by CI: it needs root and takes long.
#   tools/check-fresh-machine.sh ROOT
# ROOT is made anew (an earlier check's root there is removed first) and kept afterwards. Each
# command's output, every line stamped with the time since the check began, goes to
# ROOT/check/*.log; the end prints how long each took. GEMWOOD_FUZZ_SECONDS, when set, is passed
# on (shorter fuzzing for a quick look; leave it unset for the real check).
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 ROOT" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0: debootstrap and chroot need root" >&2; exit 1; }

REPO=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
ROOT=$(realpath -m -- "$1")
MARK=$ROOT/.gemwood-fresh-root
MIRROR=http://deb.debian.org/debian
START=$(date +%s)
MOUNTS=()
SUMMARY=()

case "$ROOT/" in
    "$REPO"/*) echo "$0: ROOT must lie outside the repository" >&2; exit 2 ;;
esac

log() { echo "check: $*"; }

# debootstrap comes from Debian's packages, as all that the project installs does.
need_debootstrap() {
    command -v debootstrap > /dev/null && return
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
}

unmount_all() {
    local i
    for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do
        umount "${MOUNTS[$i]}" || log "warning: ${MOUNTS[$i]} is still mounted"
    done
    MOUNTS=()
}
trap unmount_all EXIT

# Only a folder that an earlier check made is removed; its mounts, if a check was cut short,
# go first.
remove_old_root() {
    [ -e "$ROOT" ] || return 0
    [ -f "$MARK" ] || { echo "$0: $ROOT exists and was not made by this check; give another folder" >&2; exit 1; }
    local m
    for m in dev/shm dev/pts dev sys proc; do
        ! mountpoint -q "$ROOT/$m" || umount "$ROOT/$m"
    done
    rm -rf --one-file-system "$ROOT"
}

# A Debian 12 system as its installer leaves it: the release, its updates and its security
# updates in the sources list, and nothing installed beyond the base system.
make_root() {
    log "debootstrap bookworm into $ROOT"
    debootstrap bookworm "$ROOT" "$MIRROR" > "$ROOT.debootstrap.log" 2>&1 ||
        { tail -n 20 "$ROOT.debootstrap.log"; exit 1; }
    mv "$ROOT.debootstrap.log" "$ROOT/debootstrap.log"
    touch "$MARK"
    cat > "$ROOT/etc/apt/sources.list" <<EOF
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb ${MIRROR%/debian}/debian-security bookworm-security main
EOF
    # What a machine on this network has of its own: the name servers, and the certificates of
    # authorities it trusts beyond Debian's (a network that inspects TLS signs with one of them;
    # the ca-certificates package adds them when it is installed).
    cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
    if compgen -G '/usr/local/share/ca-certificates/*.crt' > /dev/null; then
        mkdir -p "$ROOT/usr/local/share/ca-certificates"
        cp /usr/local/share/ca-certificates/*.crt "$ROOT/usr/local/share/ca-certificates/"
    fi
    # Packages install without starting their services (a database server, say): a daemon
    # left running inside the root would outlive the check and keep its mounts busy.
    printf '#!/bin/sh\nexit 101\n' > "$ROOT/usr/sbin/policy-rc.d"
    chmod +x "$ROOT/usr/sbin/policy-rc.d"
}

# A clone of the committed tree, without the build folders of the working tree.
clone_commit() {
    local commit
    commit=$(git -C "$REPO" rev-parse HEAD)
    [ -z "$(git -C "$REPO" status --porcelain)" ] || log "warning: uncommitted changes are not part of the check"
    git clone --quiet --no-hardlinks "$REPO" "$ROOT/root/gemwood"
    git -C "$ROOT/root/gemwood" checkout --quiet --detach "$commit"
    log "cloned $(git -C "$REPO" log -1 --format='%h %s' | cut -c1-80)"
}

mount_one() {  # mount_one TARGET MOUNT-ARGUMENTS...
    local target=$ROOT/$1; shift
    mount "$@" "$target"
    MOUNTS+=("$target")
}

# /dev comes from the machine; its bind mount is made private so that what is mounted under it
# here never shows in the machine's own /dev.
mount_root() {
    mount_one proc -t proc proc
    mount_one sys -t sysfs sysfs
    mount_one dev --bind /dev
    mount --make-private "$ROOT/dev"
    mount_one dev/pts -t devpts devpts
    mount_one dev/shm -t tmpfs tmpfs
}

stamp() {
    local line now
    while IFS= read -r line; do
        printf -v now '%(%s)T' -1
        now=$((now - START))
        printf '%3d:%02d %s\n' $((now / 60)) $((now % 60)) "$line"
    done
}

# Runs a command in the root's clone, as root with a login shell's environment, and keeps its
# exit status in STATUS. Its output goes, stamped, to the terminal and to ROOT/check/NAME.log.
in_root() {  # in_root NAME COMMAND
    local name=$1 command=$2 begun env=(HOME=/root TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
    [ -z "${GEMWOOD_FUZZ_SECONDS:-}" ] || env+=(GEMWOOD_FUZZ_SECONDS="$GEMWOOD_FUZZ_SECONDS")
    mkdir -p "$ROOT/check"
    log "$command"
    begun=$(date +%s)
    set +e
    env -i "${env[@]}" chroot "$ROOT" /bin/bash -lc "cd /root/gemwood && $command" < /dev/null 2>&1 |
        stamp | tee "$ROOT/check/$name.log"
    STATUS=${PIPESTATUS[0]}
    set -e
    SUMMARY+=("$(printf '%-42s status %d after %d s' "$command" "$STATUS" $(($(date +%s) - begun)))")
}

need_debootstrap
remove_old_root
make_root
clone_commit
mount_root

failed=0
in_root test './build.sh test'
[ "$STATUS" -eq 0 ] || failed=1
# No display here: the game must build, then stop with a pointer to --headless.
in_root play './build.sh play'
if [ "$STATUS" -eq 0 ]; then
    log "the game started without a display"; failed=1
elif ! grep -q -- '--headless' "$ROOT/check/play.log"; then
    log "./build.sh play failed, not for want of a display"; failed=1
fi
in_root play-headless './build.sh play --headless --frames 100'
[ "$STATUS" -eq 0 ] || failed=1

unmount_all
log "root: $ROOT (logs in $ROOT/check/)"
printf 'check: %s\n' "${SUMMARY[@]}"
if [ "$failed" -eq 0 ]; then log "the quick start works on a fresh Debian 12 root"; else log "FAILED"; fi
exit "$failed"
