# bash completion for dunelctl
_dunelctl() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else  # without the bash-completion package
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
    fi
    _dunelctl_files() {
        if declare -F _filedir >/dev/null; then
            _filedir "$1"
        else
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
    }

    local globals="--port --device --baud --json --timeout --lang --version --help"
    case $prev in
        --port)
            local ports
            ports=$(dunelctl ports 2>/dev/null | cut -f1)
            COMPREPLY=($(compgen -W "$ports" -- "$cur"))
            return ;;
        --device)
            COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}"))
            return ;;
        --baud)
            COMPREPLY=($(compgen -W "9600 19200 38400 57600 115200" -- "$cur"))
            return ;;
        --lang)
            COMPREPLY=($(compgen -W "en zh_TW zh_CN" -- "$cur"))
            return ;;
        --timeout | --duration | --interval | --cutoff | --prefix | --file-sn | --user | \
            --password | --channel)
            return ;;
        --target)
            COMPREPLY=($(compgen -W "host module" -- "$cur"))
            return ;;
        --band)
            COMPREPLY=($(compgen -W "460 230" -- "$cur"))
            return ;;
        --only)
            COMPREPLY=($(compgen -W "static network vpn radio" -- "$cur"))
            return ;;
        --network-mode)
            COMPREPLY=($(compgen -W "VRS QVX" -- "$cur"))
            return ;;
        --comm-mode)
            COMPREPLY=($(compgen -W "GPRS GSM CDMA" -- "$cur"))
            return ;;
        --gsm-master | --use-domain)
            COMPREPLY=($(compgen -W "true false" -- "$cur"))
            return ;;
        --from)
            _dunelctl_files json
            return ;;
        --user-group | --small-group | --server-ip | --server-port | --phone | --apn | \
            --vrs-user | --vrs-password | --source-table | --domain | --firmware)
            return ;;
        --model)
            COMPREPLY=($(compgen -W "dunel ardel" -- "$cur"))
            return ;;
    esac

    # The command words typed so far, without the global options and their values.
    local i cmd=() skip=0
    for ((i = 1; i < cword; i++)); do
        if ((skip)); then
            skip=0
            continue
        fi
        case ${words[i]} in
            --port | --device | --baud | --timeout | --lang) skip=1 ;;
            -*) ;;
            *) cmd+=("${words[i]}") ;;
        esac
    done

    local words_here options=""
    case "${cmd[*]}" in
        "") words_here="ports info restore-baud static files network vpn radio gga gprs-signal monitor
            firmware config"
            options=$globals ;;
        static) words_here="get set" ;;
        "static set") options="--interval --cutoff --prefix --file-sn --yes" ;;
        files) words_here="list delete format" ;;
        "files format" | "files delete"*) options="--yes" ;;
        network | vpn) words_here="get set" ;;
        "network set") options="--network-mode --comm-mode --user-group --small-group --server-ip
            --server-port --gsm-master --phone --apn --vrs-user --vrs-password --source-table
            --use-domain --domain --firmware --yes" ;;
        "vpn set") options="--user --password --yes" ;;
        radio) words_here="connect channels rate" ;;
        "radio connect") options="--model" ;;
        "radio channels") words_here="get set defaults" ;;
        "radio channels get" | "radio channels defaults") options="--band" ;;
        "radio channels set") options="--channel --from --yes" ;;
        "radio rate") words_here="get set" ;;
        "radio rate set") words_here="9600 19200"; options="--yes" ;;
        gga) words_here="com1 com2 off" ;;
        gprs-signal) words_here="start stop" ;;
        monitor) options="--nmea --duration" ;;
        firmware)
            options="--target --yes"
            [[ $cur != -* ]] && { _dunelctl_files kxb; return; } ;;
        config) words_here="save apply" ;;
        "config save")
            options="--only"
            [[ $cur != -* ]] && { _dunelctl_files toml; return; } ;;
        "config apply")
            options="--dry-run --yes --only"
            [[ $cur != -* ]] && { _dunelctl_files toml; return; } ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$words_here" -- "$cur"))
    fi
}
complete -F _dunelctl dunelctl
