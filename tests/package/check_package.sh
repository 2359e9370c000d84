#!/usr/bin/env bash
# Checks SEALWICK as it is installed rather than as it is built:
#   check_package.sh desktop SOURCE_DIR         the desktop entry and the metainfo pass their validators
#   check_package.sh install BUILD_DIR          `cmake --install` into a scratch root: layout, programs
#   check_package.sh deb BUILD_DIR              the Debian package: its control data, and its files at work
# Everything is written below one scratch folder, removed on exit.
set -euo pipefail

mode=$1
dir=$2
app_id=org.example.sealwick

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# A validator that prints anything has found something, whatever its exit status says.
quiet_or_fail()
{
    local output
    output=$("$@" 2>&1) || fail "$* exited with $?: $output"
    [[ -z $output ]] || fail "$*: $output"
}

check_desktop()
{
    quiet_or_fail desktop-file-validate "$dir/share/$app_id.desktop"
    appstreamcli validate --no-net --pedantic "$dir/share/$app_id.metainfo.xml" >"$scratch/out" 2>&1 ||
        fail "appstreamcli: $(cat "$scratch/out")"
    # Each language the window speaks, the menu and the software centre speak too.
    local file lang key
    for file in "$dir"/share/lang/*.cfg; do
        lang=$(basename "$file" .cfg)
        [[ $lang == en ]] && continue
        for key in Name GenericName Comment Keywords; do
            grep -q "^$key\[$lang\]=." "$dir/share/$app_id.desktop" || fail "the desktop entry has no $key[$lang]"
        done
        for key in summary p keyword; do
            grep -q "<$key xml:lang=\"$lang\">" "$dir/share/$app_id.metainfo.xml" ||
                fail "the metainfo has no <$key xml:lang=\"$lang\">"
        done
    done
}

# The installed tree below root/usr holds exactly these files.
check_layout()
{
    local root=$1
    local expected=(
        usr/bin/sealwick
        usr/bin/sealwick-cli
        usr/lib/sealwick/blowfish.bin
        usr/lib/sealwick/blowfish.exe.bin
        usr/lib/sealwick/twofish.bin
        usr/lib/sealwick/twofish.exe.bin
        usr/share/applications/$app_id.desktop
        usr/share/bash-completion/completions/sealwick-cli
        usr/share/icons/hicolor/256x256/apps/$app_id.png
        usr/share/icons/hicolor/48x48/apps/$app_id.png
        usr/share/icons/hicolor/scalable/apps/$app_id.svg
        usr/share/man/man1/sealwick-cli.1.gz
        usr/share/man/man1/sealwick.1.gz
        usr/share/metainfo/$app_id.metainfo.xml
        usr/share/mime/packages/$app_id.xml
        usr/share/sealwick/lang/de.cfg
        usr/share/sealwick/lang/en.cfg
        usr/share/sealwick/lang/es.cfg
        usr/share/sealwick/lang/fr.cfg
        usr/share/zsh/vendor-completions/_sealwick-cli
    )
    local found
    found=$(cd "$root" && find . -type f -printf '%P\n' | sort)
    [[ $found == "$(printf '%s\n' "${expected[@]}" | sort)" ]] ||
        fail "installed files differ:"$'\n'"$(diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$found"))"

    # The stubs must arrive byte for byte: their length is the StubLength the builder relies on.
    local stub
    for stub in blowfish twofish blowfish.exe twofish.exe; do
        cmp -s "$root/usr/lib/sealwick/$stub.bin" "$dir/bin/$stub.bin" || fail "$stub.bin changed on its way"
        [[ -x $root/usr/lib/sealwick/$stub.bin ]] || fail "$stub.bin is not executable"
    done
    for page in sealwick sealwick-cli; do
        local warnings
        warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "$page.1: $warnings"
    done
    appstreamcli validate-tree --no-net "$root" >"$scratch/out" 2>&1 || fail "validate-tree: $(cat "$scratch/out")"
}

# The installed sealwick-cli at work: the self-tests, a round trip, and a self-extracting program
# built from the stub in the installed data folder and run to restore the file.
check_programs()
{
    local cli=$1/usr/bin/sealwick-cli
    local work=$scratch/work
    mkdir -p "$work/restored"
    "$cli" selftest >/dev/null || fail "selftest"
    "$cli" --version | grep -qx "sealwick-cli [0-9.]*" || fail "--version"

    head -c 300001 /dev/urandom >"$work/report.doc"
    printf 'correct horse\n' >"$work/pass"
    (cd "$work" && "$cli" encrypt -q -a Twofish --passphrase-file pass report.doc) || fail "encrypt"
    (cd "$work" && "$cli" decrypt -q -a twofish --passphrase-file pass -o copy.doc report.doc.DPc) || fail "decrypt"
    cmp -s "$work/report.doc" "$work/copy.doc" || fail "the round trip changed the file"

    local stub
    for stub in blowfish twofish; do
        mkdir "$work/$stub"
        (cd "$work/$stub" && "$cli" encrypt -q -a "$stub" --passphrase-file ../pass -o report.doc.DPc ../report.doc &&
            "$cli" sfx -a "$stub" --passphrase-file ../pass report.doc.DPc) || fail "sfx with $stub"
        [[ ! -e $work/$stub/report.doc.DPc ]] || fail "sfx kept the encrypted file"
        rm -f "$work/restored/report.doc"
        "$work/$stub/report.exe" --passphrase-file "$work/pass" --target "$work/restored" 2>/dev/null ||
            fail "the $stub program did not restore its file"
        cmp -s "$work/report.doc" "$work/restored/report.doc" || fail "the $stub program restored another file"
    done
}

# The bash completion offers sealwick-cli's own list of algorithms.
check_completion()
{
    local root=$1
    local offered listed
    offered=$(bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1/usr/share/bash-completion/completions/sealwick-cli"
        COMP_WORDS=(sealwick-cli encrypt --algorithm "")
        COMP_CWORD=3
        COMP_LINE="sealwick-cli encrypt --algorithm "
        COMP_POINT=${#COMP_LINE}
        _sealwick_cli
        printf "%s\n" "${COMPREPLY[@]}"' _ "$root" | sort)
    listed=$("$root/usr/bin/sealwick-cli" algorithms | tail -n +2 | awk '{print $1}' | sort)
    [[ -n $listed && $offered == "$listed" ]] || fail "completion offers [$offered], sealwick-cli has [$listed]"
    zsh -n "$root/usr/share/zsh/vendor-completions/_sealwick-cli" || fail "zsh completion"
}

case $mode in
desktop)
    check_desktop
    ;;
install)
    DESTDIR=$scratch/root cmake --install "$dir" --prefix /usr >/dev/null
    check_layout "$scratch/root"
    check_programs "$scratch/root"
    check_completion "$scratch/root"
    ;;
deb)
    cpack --config "$dir/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
        fail "cpack: $(cat "$scratch/cpack.log")"
    deb=("$scratch"/package/sealwick_*.deb)
    [[ -f ${deb[0]} ]] || fail "no sealwick_*.deb in $(ls "$scratch/package")"
    dpkg-deb -I "${deb[0]}"
    for field in Package Version Architecture Maintainer Depends Description; do
        # Not grep -q: it stops at the first line, and dpkg-deb writing a long field then dies of
        # SIGPIPE, which pipefail reports as a missing field.
        [[ -n $(dpkg-deb -f "${deb[0]}" "$field") ]] || fail "the package has no $field"
    done
    depends=$(dpkg-deb -f "${deb[0]}" Depends)
    for library in libc6 libstdc++6 libqt6widgets6; do
        [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
            fail "Depends lacks $library: $depends"
    done
    dpkg-deb -x "${deb[0]}" "$scratch/root"
    check_layout "$scratch/root"
    check_programs "$scratch/root"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
