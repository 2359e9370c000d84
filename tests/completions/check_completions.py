#!/usr/bin/python3
"""The shell completions against the program they complete: every subcommand and every option that
`sealwick-cli SUBCOMMAND --help` lists must be offered by the bash and by the zsh completion, and
neither may offer an option the program refuses.

Usage: check_completions.py SEALWICK_CLI BASH_COMPLETION ZSH_COMPLETION BASH_COMPLETION_LIBRARY
"""

import os
import re
import subprocess
import sys
import tempfile

# An option as CLI11 lists it: "  -a,--algorithm TEXT ...", "  --follow ...".
OPTION_LINE = re.compile(r"^  (-[^\s]+)")
SUBCOMMAND_LINE = re.compile(r"^  ([a-z][a-z0-9-]*)\s")


def clean_environment(scratch):
    # Nothing of the caller's shell setup reaches the shells: no rc files, no user completions.
    return {
        "PATH": "/usr/bin:/bin",
        "HOME": scratch,
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "ZDOTDIR": scratch,
        "BASH_COMPLETION_USER_DIR": os.path.join(scratch, "none"),
        "XDG_DATA_HOME": os.path.join(scratch, "none"),
    }


def help_sections(program, subcommand, env):
    argv = [program] + ([subcommand] if subcommand else []) + ["--help"]
    text = subprocess.run(argv, check=True, capture_output=True, text=True, env=env).stdout
    sections, current = {}, None
    for line in text.splitlines():
        if line and not line.startswith(" ") and line.endswith(":"):
            current = line[:-1]
            sections[current] = []
        elif current is not None:
            sections[current].append(line)
    return sections


def listed_options(sections):
    options = set()
    for line in sections.get("Options", []):
        match = OPTION_LINE.match(line)
        if match:
            options.update(name for name in match.group(1).split(",") if name.startswith("-"))
    return options


def program_options(program, env):
    """{subcommand: options}, "" standing for the program without a subcommand."""
    top = help_sections(program, None, env)
    subcommands = [m.group(1) for m in map(SUBCOMMAND_LINE.match, top.get("Subcommands", [])) if m]
    if not subcommands:
        raise SystemExit("no subcommand found in the usage of " + program)
    result = {"": listed_options(top)}
    for subcommand in subcommands:
        result[subcommand] = listed_options(help_sections(program, subcommand, env))
    return result, subcommands


def bash_offers(completion, library, words, env):
    """What the bash completion offers for the last of words, typed after sealwick-cli."""
    line = " ".join(["sealwick-cli"] + words)
    script = (
        'source "$1" && source "$2" || exit 3\n'
        'shift 2\n'
        'COMP_WORDS=(sealwick-cli "$@"); COMP_CWORD=$#\n'
        'COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}\n'
        "COMPREPLY=()\n"
        "_sealwick_cli sealwick-cli \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        'printf "%s\\n" "${COMPREPLY[@]}"\n'
    )
    run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", library, completion] + words,
                         capture_output=True, text=True, env=env)
    if run.returncode != 0:
        raise SystemExit("bash completion failed for %r: %s" % (line, run.stderr))
    return {word for word in run.stdout.split() if word}


# zsh runs the completion function with _arguments and the helpers it calls replaced by stubs that
# print the option descriptions they are given, one call after another, expanded exactly as zsh
# expands them ({-o+,--output=}, arrays), without a terminal or the completion system.
# _arguments' own flags (-C, -s), which come before the descriptions.
ARGUMENTS_FLAG = re.compile(r"^-[A-Za-z]+$")
ZSH_STUBS = r"""
_arguments() { print -rN -- '--- call' "$@"; return 1 }
_alternative() { : }
_files() { : }
_file_descriptors() { : }
# What _arguments leaves in words for the subcommand's own completion: the subcommand first.
words=("$1")
source "$2"
"""


def zsh_descriptions(completion, subcommand, env):
    run = subprocess.run(["zsh", "-f", "-c", ZSH_STUBS, "zsh", subcommand, completion],
                         capture_output=True, text=True, env=env)
    if run.returncode not in (0, 1):
        raise SystemExit("zsh could not read %s: %s" % (completion, run.stderr))
    calls = []
    for item in run.stdout.split("\0"):
        if item == "--- call":
            calls.append([])
        elif calls and (calls[-1] or not ARGUMENTS_FLAG.match(item)):
            calls[-1].append(item)
    return calls


def described_option(description):
    """The option one of _arguments' descriptions names ("(-o --output)--output=[...]:..." gives --output)."""
    description = re.sub(r"^\([^)]*\)", "", description)
    description = description.lstrip("*")
    match = re.match(r"(--?[A-Za-z0-9][A-Za-z0-9-]*)", description)
    return match.group(1) if match else None


def offered_commands(descriptions):
    """The subcommands a "1:command:((name\\:"text" ...))" description offers."""
    for description in descriptions:
        if description.startswith("1:command:"):
            return set(re.findall(r"^\s*([a-z][a-z0-9-]*)\\:", description, re.MULTILINE))
    return set()


def compare(what, offered, expected, faults):
    missing, unknown = sorted(expected - offered), sorted(offered - expected)
    if missing:
        faults.append("%s lacks %s" % (what, " ".join(missing)))
    if unknown:
        faults.append("%s offers %s, which the program does not take" % (what, " ".join(unknown)))


def main():
    program, bash_completion, zsh_completion, bash_library = sys.argv[1:5]
    faults = []
    with tempfile.TemporaryDirectory() as scratch:
        env = clean_environment(scratch)
        options, subcommands = program_options(program, env)

        # bash: the subcommands and the program's long options first, then each subcommand's long
        # options after "--" (the short ones are left to the usage, as is usual for bash).
        compare("bash, first word", bash_offers(bash_completion, bash_library, [""], env),
                set(subcommands) | {o for o in options[""] if o.startswith("--")}, faults)
        for subcommand in subcommands:
            compare("bash, %s" % subcommand, bash_offers(bash_completion, bash_library, [subcommand, "--"], env),
                    {o for o in options[subcommand] if o.startswith("--")}, faults)

        # zsh: the first call of _arguments holds the program's options and the subcommands, the
        # second the subcommand's options, short and long.
        first = zsh_descriptions(zsh_completion, "", env)
        if not first:
            faults.append("zsh: the completion never called _arguments")
        else:
            compare("zsh, first word", offered_commands(first[0]), set(subcommands), faults)
            compare("zsh, program options", {described_option(s) for s in first[0]} - {None}, options[""], faults)
        for subcommand in subcommands:
            calls = zsh_descriptions(zsh_completion, subcommand, env)
            if len(calls) < 2:
                faults.append("zsh, %s: no completion for the subcommand" % subcommand)
                continue
            compare("zsh, %s" % subcommand, {described_option(s) for s in calls[1]} - {None}, options[subcommand],
                    faults)

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
