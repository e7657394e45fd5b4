# What scripts/fresh-machine and scripts/fresh-arm64 share, sourced by both:
# the cache folder of their base roots and downloads, a work folder that goes
# however the run ends, timed steps, and in_root, which runs a command in a
# root of theirs. What it prints names the script that sources it, which sets:
#
#   cache         its folder in fresh_cache, with the download cache archives/
#   root_wrapper  (may stay empty) a command that each root's namespaces are
#                 made under, arm64's private binfmt_misc say
#
# Run as `bash fresh-root.sh ROOT ARCHIVES COMMAND...`, in the namespaces that
# in_root made, it makes ROOT the real root and runs COMMAND there.

# A base root per release and the packages downloaded, kept between runs.
fresh_cache=${VESK7_FRESH_CACHE:-/var/cache/vesk7/fresh-machine}
fresh_root=$(realpath "${BASH_SOURCE[0]}")
script=${0##*/}
root_wrapper=()

# Mounts what a machine has, with ARCHIVES as apt's download cache, makes the
# root the namespace's real root, and runs the command there with a clean
# environment and no terminal.
enter_root() {
    local root=$1 archives=$2
    shift 2
    # A mount point, so that the command may make private mounts of its own.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount -t sysfs -o ro sysfs "$root/sys"
    mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
    local node
    for node in null zero full random urandom tty; do
        touch "$root/dev/$node"
        mount --bind "/dev/$node" "$root/dev/$node"
    done
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    ln -s pts/ptmx "$root/dev/ptmx"
    ln -s /proc/self/fd "$root/dev/fd"
    mount --bind "$archives" "$root/var/cache/apt/archives"

    cd "$root"
    mkdir -p .host
    pivot_root . .host
    umount -l /.host
    rmdir /.host
    cd /root
    exec env -i HOME=/root LANG=C.UTF-8 CI="${CI:-}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        setsid "$@" </dev/null
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    set -euo pipefail
    enter_root "$@"
fi

# A work folder, taken away at the end, however the run ends; a failure to
# take it away fails the run.
make_work() {
    work=$(mktemp -d "${TMPDIR:-/var/tmp}/vesk7-$script.XXXXXX")
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    set +e  # a failed step here must not skip the rest
    # The namespaces die with their last process, and their mounts with them.
    # unshare ignores SIGTERM while it waits; its child dies with it.
    [[ -z ${inside_pid:-} ]] || { kill -KILL "$inside_pid" 2>/dev/null; wait "$inside_pid" 2>/dev/null; }
    if findmnt -rn -o TARGET | grep -q "^$work"; then
        echo "$script: still mounted under $work" >&2
        status=1
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}

# One run at a time takes the cache folder.
lock_cache() {
    mkdir -p "$cache/archives"
    exec 9>"$cache/lock"
    flock 9
}

timings=()
started=$SECONDS
step() { echo; echo "=== $script: $*"; started=$SECONDS; }
took() { timings+=("$(printf '%-52s %4d s' "$1" $((SECONDS - started)))"); }
fail() { echo "$script: FAILED: $*" >&2; exit 1; }

# Runs a command in the background, so that Ctrl+C and a failure can stop it
# at once.
in_background() {
    local status=0
    "$@" &
    inside_pid=$!
    wait "$inside_pid" || status=$?
    inside_pid=
    return "$status"
}

# Runs a shell command in a root, in a mount and PID namespace of its own.
in_root() {
    local root=$1 command=$2
    in_background "${root_wrapper[@]}" unshare --mount --pid --fork --kill-child -- \
        "$BASH" "$fresh_root" "$root" "$cache/archives" bash -c "$command"
}
