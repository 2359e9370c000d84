#!/usr/bin/env python3
"""Writes sealwick.html: the page template with its script, the worker (the engine's JavaScript, its
WebAssembly as Base64 and the worker's own script) and the text table inlined, so that the one file
needs nothing else and fetches nothing."""

import argparse
import base64
import configparser
import json
import pathlib
import re
import sys

TEXT = re.compile(r'inline constexpr LanguageText (\w+)\{\s*"([^"]*)",\s*"([^"]*)",')


def text_keys(header):
    """The window's texts by their C++ names, with their sections and keys in the language files."""
    return {name: (section, key) for name, section, key in TEXT.findall(header)}


def translations(keys, folder):
    """Every language's texts, English among them, from its language file."""
    table = {}
    for path in sorted(pathlib.Path(folder).glob('*.cfg')):
        parser = configparser.ConfigParser(interpolation=None, comment_prefixes=(';', '#'), strict=False)
        parser.optionxform = str
        parser.read(path, encoding='utf-8')
        table[path.stem] = {name: parser.get(section, key) for name, (section, key) in keys.items()
                            if parser.has_option(section, key)}
    return table


def inline_safe(text, what):
    """Text that stays inside its script element."""
    lowered = text.lower()
    for marker in ('</script', '<!--', '<script'):
        if marker in lowered:
            sys.exit(f'make_page: {what} holds "{marker}", which would end its script element')
    return text


def worker_source(engine_js, wasm_bytes, worker_js):
    """The worker's script: the engine's JavaScript, its WebAssembly as Base64, then the worker's own
    script, checked to stay inside the script element it is inlined into."""
    wasm = base64.b64encode(wasm_bytes).decode('ascii')
    return inline_safe(engine_js + f"\nconst SEALWICK_WASM = '{wasm}';\n" + worker_js, 'the worker')


def main():
    parser = argparse.ArgumentParser()
    for option in ('template', 'engine', 'wasm', 'worker', 'page', 'texts', 'languages', 'output'):
        parser.add_argument('--' + option, required=True)
    args = parser.parse_args()
    read = lambda path: pathlib.Path(path).read_text(encoding='utf-8')
    worker = worker_source(read(args.engine), pathlib.Path(args.wasm).read_bytes(), read(args.worker))
    table = json.dumps(translations(text_keys(read(args.texts)), args.languages), ensure_ascii=False,
                       sort_keys=True).replace('<', '\\u003c')
    page = read(args.template)
    # One pass over the placeholders, so that none of the inlined texts is searched again.
    parts = {'@WORKER@': worker, '@TEXTS@': table,
             '@PAGE@': inline_safe(read(args.page), 'the page script')}
    page = re.sub('|'.join(map(re.escape, parts)), lambda m: parts[m.group(0)], page)
    pathlib.Path(args.output).write_text(page, encoding='utf-8')


if __name__ == '__main__':
    main()
