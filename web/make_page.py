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

TEXT = re.compile(r'inline constexpr LanguageText (\w+)\{\s*"([^"]*)",\s*"([^"]*)",\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\}')
PIECE = re.compile(r'"((?:[^"\\]|\\.)*)"')


def english_texts(header):
    """The window's texts by their C++ names, with their sections and keys for the translations."""
    texts = {}
    for name, section, key, pieces in TEXT.findall(header):
        value = ''.join(PIECE.findall(pieces)).replace('\\"', '"').replace('\\\\', '\\')
        texts[name] = (section, key, value)
    return texts


def translations(texts, folder):
    table = {'en': {name: value for name, (_, _, value) in texts.items()}}
    for path in sorted(pathlib.Path(folder).glob('*.cfg')):
        parser = configparser.ConfigParser(interpolation=None, comment_prefixes=(';', '#'), strict=False)
        parser.optionxform = str
        parser.read(path, encoding='utf-8')
        entries = {}
        for name, (section, key, _) in texts.items():
            if parser.has_option(section, key):
                entries[name] = parser.get(section, key)
        table[path.stem] = entries
    return table


def inline_safe(text, what):
    """Text that stays inside its script element."""
    lowered = text.lower()
    for marker in ('</script', '<!--', '<script'):
        if marker in lowered:
            sys.exit(f'make_page: {what} holds "{marker}", which would end its script element')
    return text


def main():
    parser = argparse.ArgumentParser()
    for option in ('template', 'engine', 'wasm', 'worker', 'page', 'texts', 'languages', 'output'):
        parser.add_argument('--' + option, required=True)
    args = parser.parse_args()
    read = lambda path: pathlib.Path(path).read_text(encoding='utf-8')
    wasm = base64.b64encode(pathlib.Path(args.wasm).read_bytes()).decode('ascii')
    worker = read(args.engine) + f"\nconst SEALWICK_WASM = '{wasm}';\n" + read(args.worker)
    table = json.dumps(translations(english_texts(read(args.texts)), args.languages), ensure_ascii=False,
                       sort_keys=True).replace('<', '\\u003c')
    page = read(args.template)
    # One pass over the placeholders, so that none of the inlined texts is searched again.
    parts = {'@WORKER@': inline_safe(worker, 'the worker'), '@TEXTS@': table,
             '@PAGE@': inline_safe(read(args.page), 'the page script')}
    page = re.sub('|'.join(map(re.escape, parts)), lambda m: parts[m.group(0)], page)
    pathlib.Path(args.output).write_text(page, encoding='utf-8')


if __name__ == '__main__':
    main()
