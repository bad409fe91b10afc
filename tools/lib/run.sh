# Sourced by the scripts that build, test or run dbupdate (tools/setup,
# tools/test, tools/demo, tools/screenshots, tools/windows, bench/run): what
# every one of them would otherwise write again.

# as_root: sets sudo to "sudo", or to nothing when this is root already, for
# the commands that change the system ("$sudo apt-get …").
as_root() {
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
}

# runtime_dir [DIR]: exports XDG_RUNTIME_DIR as a folder of this user's own
# (mode 700), which Qt wants: DIR when given, else the one already set, else
# a fresh one under /tmp.
runtime_dir() {
    if [ -n "${1:-}" ]; then
        export XDG_RUNTIME_DIR=$1
        mkdir -p "$XDG_RUNTIME_DIR"
    elif [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        XDG_RUNTIME_DIR=$(mktemp -d /tmp/dbupdate-runtime.XXXXXX)
        export XDG_RUNTIME_DIR
    fi
    chmod 700 "$XDG_RUNTIME_DIR"
}

# wait_for_report RECORD PID: waits, a minute at the most, until the run
# record RECORD holds the counts (the completion report is then up) or the
# program PID has ended; false when the report never came.
wait_for_report() {
    local _
    for _ in $(seq 1 600); do
        grep -qs '^counts: ' "$1" && return 0
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
