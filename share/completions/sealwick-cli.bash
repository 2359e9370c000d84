# bash completion for sealwick-cli

_sealwick_cli()
{
    local cur prev words cword
    _init_completion || return

    local algorithms="3DES Blowfish Cast256 Mars RC6 Rijndael Serpent Twofish"
    local sfx_algorithms="blowfish twofish"
    local sfx_systems="linux windows web"

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            encrypt | decrypt | check | passphrase | sfx | selftest | algorithms)
                command=${words[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "encrypt decrypt check passphrase sfx selftest algorithms --help --version" -- "$cur"))
        return
    fi

    case $command in
        encrypt | decrypt | check)
            case $prev in
                -a | --algorithm)
                    # Decryption and check find the cipher themselves unless told.
                    if [[ $command == encrypt ]]; then
                        COMPREPLY=($(compgen -W "$algorithms" -- "$cur"))
                    else
                        COMPREPLY=($(compgen -W "auto $algorithms" -- "$cur"))
                    fi
                    return
                    ;;
                -o | --output)
                    # "-" writes standard output.
                    _filedir
                    [[ $cur == "" || $cur == - ]] && COMPREPLY+=(-)
                    return
                    ;;
                --passphrase-file)
                    _filedir
                    return
                    ;;
                --output-dir)
                    _filedir -d
                    return
                    ;;
                --passphrase-fd | -j | --jobs)
                    return
                    ;;
            esac
            if [[ $cur == -* ]]; then
                local many="--recursive --follow --jobs --output-dir --remove"
                case $command in
                    encrypt) COMPREPLY=($(compgen -W "--algorithm --output --force --passphrase-file
                                                      --passphrase-fd --quiet --warn-weak $many --help" -- "$cur")) ;;
                    decrypt) COMPREPLY=($(compgen -W "--algorithm --output --force --passphrase-file
                                                      --passphrase-fd --quiet $many --help" -- "$cur")) ;;
                    check) COMPREPLY=($(compgen -W "--algorithm --passphrase-file --passphrase-fd
                                                    --help" -- "$cur")) ;;
                esac
            elif [[ $command == check ]]; then
                _filedir '@(DPc|dpc|DPC)'
            elif [[ $command == decrypt ]]; then
                # Encrypted files and the self-extracting programs that carry one.
                _filedir '@(DPc|dpc|DPC|run|exe|EXE)'
            else
                _filedir
            fi
            # "-" reads standard input.
            [[ $command != check && $cur == "" ]] && COMPREPLY+=(-)
            ;;
        sfx)
            case $prev in
                -a | --algorithm)
                    COMPREPLY=($(compgen -W "$sfx_algorithms" -- "$cur"))
                    return
                    ;;
                -s | --system)
                    COMPREPLY=($(compgen -W "$sfx_systems" -- "$cur"))
                    return
                    ;;
                -o | --output | --name | --passphrase-file)
                    _filedir
                    return
                    ;;
                --passphrase-fd)
                    return
                    ;;
            esac
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--algorithm --system --output --name --quiet --passphrase-file
                                         --passphrase-fd --help" -- "$cur"))
            else
                _filedir '@(DPc|dpc|DPC)'
            fi
            ;;
        passphrase)
            case $prev in
                -l | --length) return ;;
            esac
            [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--length --help" -- "$cur"))
            ;;
        *)
            [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--help" -- "$cur"))
            ;;
    esac
} &&
    complete -F _sealwick_cli sealwick-cli
