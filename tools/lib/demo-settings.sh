# Sourced by the scripts that run dbupdate on a copy of the demo database
# (tools/demo, tools/screenshots, tools/windows-check-zip, bench/run): the one
# place that knows what the demo's settings hold and where they are kept.

# settings_path CONFIG_HOME: the program's settings file when XDG_CONFIG_HOME
# is CONFIG_HOME.
settings_path() {
    echo "$1/Korvant/Tessoria.conf"
}

# demo_credentials DUMP: sets demo_user and demo_password from the dump's
# CREATE USER line.
demo_credentials() {
    local credentials
    credentials=$(sed -nE 's/^[[:space:]]*CREATE[[:space:]]+USER[[:space:]]+"?([^"[:space:]]+)"?[[:space:]]+IDENTIFIED[[:space:]]+BY[[:space:]]+"?([^";[:space:]]+)"?[[:space:]]*;.*$/\1 \2/Ip' "$1" | head -n1)
    if [ -z "$credentials" ]; then
        echo "$1 has no CREATE USER line" >&2
        return 1
    fi
    read -r demo_user demo_password <<<"$credentials"
}

# demo_settings DUMP DATA_SOURCE: the settings as name=value lines, in the
# order the program writes them; DATA_SOURCE is the dump's path as the
# program is to see it.
demo_settings() {
    demo_credentials "$1" || return 1
    printf '%s\n' "DB=$2" "Key=1" "Pass=$demo_password" "User=$demo_user" "oracle_provider=Emulator"
}

# demo_settings_file DUMP DATA_SOURCE FILE: those settings as the program's
# settings file, readable by its owner only; every value in quotes, taken as
# it stands.
demo_settings_file() {
    local lines line
    lines=$(demo_settings "$1" "$2") || return 1
    mkdir -p -m 700 "$(dirname "$3")"
    (
        umask 077
        echo "[General]"
        while IFS= read -r line; do
            local v=${line#*=}
            v=${v//\\/\\\\}
            printf '%s="%s"\n' "${line%%=*}" "${v//\"/\\\"}"
        done <<<"$lines"
    ) >"$3"
    chmod 600 "$3"
}
