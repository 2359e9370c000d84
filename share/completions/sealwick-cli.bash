# bash completion for sealwick-cli

_sealwick_cli()
{
    local cur prev words cword
    _init_completion || return

    local algorithms="3DES Blowfish Cast256 Mars RC6 Rijndael Serpent Twofish"
    local sfx_algorithms="blowfish twofish"

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            encrypt | decrypt | sfx | selftest | algorithms)
                command=${words[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "encrypt decrypt sfx selftest algorithms --help --version" -- "$cur"))
        return
    fi

    case $command in
        encrypt | decrypt)
            case $prev in
                -a | --algorithm)
                    COMPREPLY=($(compgen -W "$algorithms" -- "$cur"))
                    return
                    ;;
                -o | --output | --passphrase-file)
                    _filedir
                    return
                    ;;
                --passphrase-fd)
                    return
                    ;;
            esac
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--algorithm --output --force --passphrase-file --passphrase-fd
                                         --quiet --help" -- "$cur"))
            elif [[ $command == decrypt ]]; then
                _filedir '@(DPc|dpc|DPC)'
            else
                _filedir
            fi
            ;;
        sfx)
            case $prev in
                -a | --algorithm)
                    COMPREPLY=($(compgen -W "$sfx_algorithms" -- "$cur"))
                    return
                    ;;
                -o | --output | --name)
                    _filedir
                    return
                    ;;
            esac
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--algorithm --output --name --help" -- "$cur"))
            else
                _filedir '@(DPc|dpc|DPC)'
            fi
            ;;
        *)
            [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--help" -- "$cur"))
            ;;
    esac
} &&
    complete -F _sealwick_cli sealwick-cli
