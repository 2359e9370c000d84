#!/usr/bin/env bash
# Checks SEALWICK as it is installed rather than as it is built:
#   check_package.sh desktop SOURCE_DIR         the desktop entries and the metainfo pass their validators;
#                                               the metainfo's releases and screenshots are the project's
#   check_package.sh install BUILD_DIR [PAGE]   `cmake --install` into a scratch root: layout, programs
#   check_package.sh deb BUILD_DIR [PAGE]       the Debian package: its control data, lintian, its changelog,
#                                               and its files at work
# PAGE is the browser page the build made, empty or left out where it made none.
# Everything is written below one scratch folder, removed on exit.
set -euo pipefail

mode=$1
dir=$2
web_page=${3:-}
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
    local metainfo=$dir/share/$app_id.metainfo.xml
    # The launcher's entry and Dolphin's service menus (Nemo's actions are no desktop entries).
    local entry
    for entry in "$dir/share/$app_id.desktop" "$dir"/share/kio/servicemenus/*.desktop; do
        quiet_or_fail desktop-file-validate "$entry"
    done
    # appstreamcli calls a file with only informational or pedantic issues valid: any issue fails here.
    appstreamcli validate --no-net --pedantic "$metainfo" >"$scratch/out" 2>&1 ||
        fail "appstreamcli: $(cat "$scratch/out")"
    ! grep -q '^[EWIP]: ' "$scratch/out" || fail "appstreamcli --pedantic: $(cat "$scratch/out")"

    # One release per version of CHANGELOG.md, newest first, with the same dates.
    local released listed
    released=$(xmllint --xpath '//releases/release' "$metainfo" |
        sed -n 's/.*version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p')
    listed=$(sed -n 's/^## \([^ ]*\) (\([0-9-]*\))$/\1 \2/p' "$dir/CHANGELOG.md")
    [[ -n $listed && $released == "$listed" ]] ||
        fail "metainfo releases [$released], CHANGELOG.md [$listed]"

    # Each screenshot is published from docs/screenshots under its file name, at the size it is.
    local count index url file size
    count=$(xmllint --xpath 'count(//screenshots/screenshot/image)' "$metainfo")
    [[ $count -gt 0 ]] || fail "the metainfo shows no screenshot"
    for ((index = 1; index <= count; index++)); do
        url=$(xmllint --xpath "string((//screenshots/screenshot/image)[$index])" "$metainfo")
        size=$(xmllint --xpath "concat((//screenshots/screenshot/image)[$index]/@width, 'x',
                                       (//screenshots/screenshot/image)[$index]/@height)" "$metainfo")
        file=$dir/docs/screenshots/${url##*/}
        [[ $url == https://example.org/sealwick/screenshots/* && -f $file ]] ||
            fail "screenshot $url is not one of docs/screenshots"
        [[ $(identify -format '%wx%h' "$file") == "$size" ]] ||
            fail "screenshot $url is $(identify -format '%wx%h' "$file"), the metainfo says $size"
    done

    # Each language the window speaks, the menu and the software centre speak too.
    local lang key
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
        usr/share/doc/sealwick/changelog.gz
        usr/share/doc/sealwick/copyright
        usr/share/icons/hicolor/256x256/apps/$app_id.png
        usr/share/icons/hicolor/48x48/apps/$app_id.png
        usr/share/icons/hicolor/scalable/apps/$app_id.svg
        usr/share/lintian/overrides/sealwick
        usr/share/man/man1/sealwick-cli.1.gz
        usr/share/man/man1/sealwick.1.gz
        usr/share/kio/servicemenus/sealwick-decrypt.desktop
        usr/share/kio/servicemenus/sealwick-encrypt.desktop
        usr/share/metainfo/$app_id.metainfo.xml
        usr/share/mime/packages/$app_id.xml
        usr/share/nautilus-python/extensions/sealwick.py
        usr/share/nemo/actions/sealwick-decrypt.nemo_action
        usr/share/nemo/actions/sealwick-encrypt.nemo_action
        usr/share/sealwick/lang/de.cfg
        usr/share/sealwick/lang/en.cfg
        usr/share/sealwick/lang/es.cfg
        usr/share/sealwick/lang/fr.cfg
        usr/share/zsh/vendor-completions/_sealwick-cli
    )
    # The browser page, where the build had Emscripten to make it.
    if [[ -n $web_page ]]; then
        expected+=(usr/share/sealwick/web/sealwick.html)
    fi
    local found
    found=$(cd "$root" && find . -type f -printf '%P\n' | sort)
    [[ $found == "$(printf '%s\n' "${expected[@]}" | sort)" ]] ||
        fail "installed files differ:"$'\n'"$(diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$found"))"

    # The stubs must arrive byte for byte: their length is the StubLength the builder relies on. The
    # Linux ones are programs; the Windows ones are only data here.
    local stub
    for stub in blowfish twofish blowfish.exe twofish.exe; do
        cmp -s "$root/usr/lib/sealwick/$stub.bin" "$dir/bin/$stub.bin" || fail "$stub.bin changed on its way"
    done
    for stub in blowfish twofish; do
        [[ $(stat -c %a "$root/usr/lib/sealwick/$stub.bin") == 755 ]] || fail "$stub.bin is not a program"
        [[ $(stat -c %a "$root/usr/lib/sealwick/$stub.exe.bin") == 644 ]] || fail "$stub.exe.bin is executable"
    done
    # KIO leaves out a service menu that is not executable.
    local menu
    for menu in "$root"/usr/share/kio/servicemenus/*.desktop; do
        [[ -x $menu ]] || fail "${menu#"$root"/} is not executable"
    done
    if [[ -f $web_page ]]; then
        cmp -s "$root/usr/share/sealwick/web/sealwick.html" "$web_page" || fail "sealwick.html changed on its way"
    fi
    for page in sealwick sealwick-cli; do
        local warnings
        warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "$page.1: $warnings"
    done
    appstreamcli validate-tree --no-net "$root" >"$scratch/out" 2>&1 || fail "validate-tree: $(cat "$scratch/out")"
}

# The changelog names the package's version as its latest entry, as dpkg reads it.
check_changelog()
{
    local root=$1 version=$2 parsed
    gzip -dc "$root/usr/share/doc/sealwick/changelog.gz" >"$scratch/changelog" || fail "changelog.gz is no gzip file"
    parsed=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1) || fail "changelog: $parsed"
    [[ $parsed == "$version" ]] || fail "the changelog's latest entry is $parsed, the package $version"
}

# lintian finds no error and no warning: each is fixed or overridden with its reason in the package,
# and an override that no longer matches anything is noticed too.
check_lintian()
{
    local deb=$1
    # Its own locale and a private home: lintian reads both, and the caller's may say anything.
    LC_ALL=C.UTF-8 HOME=$scratch lintian --no-cfg --display-info --fail-on none --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>&1 ||
        fail "lintian could not check the package: $(cat "$scratch/lintian")"
    ! grep -q -E '^[EW]: |unused-override|mismatched-override' "$scratch/lintian" ||
        fail "lintian: $(cat "$scratch/lintian")"
    # Only informational, but each names a program built without a hardening flag (cmake/hardening.cmake).
    ! grep -q -E ': hardening-' "$scratch/lintian" ||
        fail "lintian: a program lost its hardening: $(grep -E ': hardening-' "$scratch/lintian")"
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
            "$cli" sfx -q -a "$stub" --passphrase-file ../pass report.doc.DPc) || fail "sfx with $stub"
        [[ ! -e $work/$stub/report.doc.DPc ]] || fail "sfx kept the encrypted file"
        rm -f "$work/restored/report.doc"
        "$work/$stub/report.run" --passphrase-file "$work/pass" --target "$work/restored" 2>/dev/null ||
            fail "the $stub program did not restore its file"
        cmp -s "$work/report.doc" "$work/restored/report.doc" || fail "the $stub program restored another file"

        # The Windows stub is installed as data; the program made from it may be run all the same, and
        # the tool restores its file without running it.
        (cd "$work/$stub" && "$cli" encrypt -q -a "$stub" --passphrase-file ../pass -o windows.doc.DPc ../report.doc &&
            "$cli" sfx -a "$stub" -s windows --passphrase-file ../pass windows.doc.DPc) || fail "sfx for Windows with $stub"
        [[ -x $work/$stub/windows.exe ]] || fail "the program made from $stub.exe.bin may not be run"
        "$cli" decrypt -q --passphrase-file "$work/pass" -o "$work/restored/windows.doc" "$work/$stub/windows.exe" ||
            fail "the $stub Windows program does not open"
        cmp -s "$work/report.doc" "$work/restored/windows.doc" || fail "the $stub Windows program carries another file"
        rm "$work/restored/windows.doc"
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
    check_changelog "$scratch/root" "$(dpkg-deb -f "${deb[0]}" Version)"
    check_lintian "${deb[0]}"
    check_programs "$scratch/root"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
