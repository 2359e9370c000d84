#!/usr/bin/env python3
"""The browser page end to end, in headless Chromium from file://: every cipher both ways and
byte for byte against sealwick-cli, programs of every known layout, a wrong pass phrase, Cancel, a
pass phrase hashed as Windows-1252 bytes, the controls' names, and that the page sends nothing.

Run by ctest with --page, --cli and --data; exits 77 (skipped) without Chromium's driver or selenium.
Every run works in a scratch folder of its own and removes it."""

import argparse
import configparser
import http.server
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    print('selenium is missing: skipped')
    sys.exit(77)

CHROMEDRIVER = '/usr/bin/chromedriver'
CIPHERS = ['3DES', 'Blowfish', 'Cast256', 'Mars', 'RC6', 'Rijndael', 'Serpent', 'Twofish']
PASSPHRASE = 'correct horse battery staple'
# The self-extracting layouts: the stub length a program is padded to, and the stub's cipher.
LAYOUTS = [
    ('Linux Blowfish', 6291456, 'Blowfish'),
    ('Linux Twofish', 6291456, 'Twofish'),
    ('Windows Blowfish', 2097152, 'Blowfish'),
    ('Windows Twofish', 2097152, 'Twofish'),
    ('layout Blowfish', 55808, 'Blowfish'),
    ('layout Twofish', 52736, 'Twofish'),
]
NAME_FIELD_BYTES = 200
PAGE_CHUNK = 256 << 10  # the bytes the page's worker passes through the engine at once
PAGE_READ = 16 << 20  # the bytes the page's worker reads from the file at once
BLOB_LIMIT = 256 << 20  # the largest result the page offers as a download
CEILING = 120  # seconds; a generous bound on any one state the tests wait for
# An English browser gets the tool's English language file, as an English locale does.
ENGLISH = configparser.ConfigParser(interpolation=None, comment_prefixes=(';', '#'), strict=False)
ENGLISH.optionxform = str
ENGLISH.read(pathlib.Path(__file__).resolve().parents[2] / 'share' / 'lang' / 'en.cfg', encoding='utf-8')
MESSAGE = ENGLISH['Message']
INCORRECT = MESSAGE['Incorrect_Pass']
CANCELLED = MESSAGE['Cancelled']

ARGS = None

# The save dialog answered by a file that only counts what reaches it: headless Chromium shows no
# dialog, and the result's bytes are known to be zeros.
FAKE_SAVE_PICKER = """
window.savedFile = {suggested: null, written: 0, nonzero: 0, closed: false, aborted: false};
window.showSaveFilePicker = async (options) => {
  savedFile.suggested = options.suggestedName;
  return {createWritable: async () => ({
    write: async (bytes) => {
      savedFile.written += bytes.length;
      for (let i = 0; i < bytes.length; ++i) { if (bytes[i] !== 0) { savedFile.nonzero += 1; } }
    },
    close: async () => { savedFile.closed = true; },
    abort: async () => { savedFile.aborted = true; },
  })};
};
"""


def sample(size, seed):
    """Bytes that differ from block to block, so a chaining fault shows."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += (seed * 1000003 + counter).to_bytes(8, 'little') * 2
        counter += 1
    return bytes(out[:size])


class Page:
    """One Chromium with the page open, downloading into a folder the caller names."""

    def __init__(self, scratch):
        options = webdriver.ChromeOptions()
        for argument in ('--headless=new', '--no-sandbox', '--disable-gpu', '--lang=en-US',
                         '--user-data-dir=' + str(scratch / 'profile')):
            options.add_argument(argument)
        options.add_experimental_option('prefs', {'intl.accept_languages': 'en-US',
                                                  'download.prompt_for_download': False})
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.downloads = None

    def quit(self):
        self.driver.quit()

    def load(self, downloads, page=None):
        self.downloads = downloads
        downloads.mkdir(parents=True, exist_ok=True)
        self.driver.execute_cdp_cmd('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': str(downloads)})
        self.driver.get(pathlib.Path(page or ARGS.page).resolve().as_uri())
        self.wait(lambda d: self.state() == 'idle')

    def wait(self, condition, ceiling=CEILING):
        return WebDriverWait(self.driver, ceiling, poll_frequency=0.05).until(condition)

    def state(self):
        return self.driver.execute_script('return document.body.dataset.state')

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

    def fill(self, path, passphrase, confirm=None, algorithm=None):
        self.element('file').send_keys(str(path))
        for field, value in (('passphrase', passphrase), ('confirm', confirm)):
            self.element(field).clear()
            if value:
                self.element(field).send_keys(value)
        if algorithm:
            Select(self.element('algorithm')).select_by_visible_text(algorithm)

    def run(self, button):
        """Clicks encrypt or decrypt and waits for the run's end; the status it ended with."""
        self.driver.execute_script("document.getElementById('status').dataset.kind = ''")
        self.element(button).click()
        return self.finished()

    def finished(self):
        self.wait(lambda d: self.state() == 'idle' and
                  self.element('status').get_attribute('data-kind') in ('done', 'error'))
        return self.element('status').text

    def saved(self, name):
        """The bytes of a finished download."""
        target = self.downloads / name
        self.wait(lambda d: target.exists() and not list(self.downloads.glob('*.crdownload')))
        return target.read_bytes()


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix='sealwick-web-'))
        cls.page = Page(cls.scratch)
        cls.runs = 0
        (cls.scratch / 'passphrase').write_text(PASSPHRASE, encoding='utf-8')

    @classmethod
    def tearDownClass(cls):
        cls.page.quit()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def fresh(self, what):
        """A new folder in the scratch folder, and the page loaded to download into its own."""
        PageTest.runs += 1
        folder = self.scratch / f'{PageTest.runs:03d}-{what}'
        folder.mkdir()
        self.page.load(folder / 'downloads')
        return folder

    def assertSameBytes(self, got, expected):
        if got != expected:
            at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))
            self.fail(f'{len(got)} bytes, {len(expected)} expected; the first difference at byte {at}')

    def cli(self, *arguments, cwd):
        result = subprocess.run([ARGS.cli, *arguments, '--passphrase-file', str(self.scratch / 'passphrase')],
                                cwd=cwd, capture_output=True, text=True, env=dict(os.environ, LC_ALL='C.UTF-8'))
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_every_cipher_matches_the_command_line_both_ways(self):
        # Two chunks and a tail that is no whole block, so the chain runs on across chunks and ends
        # as the tool ends it; the small sizes show the empty body and a lone tail, the large one a
        # chain that runs on from one read of the file to the next, with the CheckBlock or the
        # program's offset shifting the body against the reads.
        cases = [(cipher, 2 * PAGE_CHUNK + 13) for cipher in CIPHERS] + [('Blowfish', 0), ('Rijndael', 5),
                                                                        ('Twofish', PAGE_READ + 2 * PAGE_CHUNK + 7)]
        for index, (cipher, size) in enumerate(cases):
            with self.subTest(cipher=cipher, size=size):
                folder = self.fresh(f'{cipher}-{size}')
                plain = sample(size, index)
                (folder / 'report.doc').write_bytes(plain)
                self.page.fill(folder / 'report.doc', PASSPHRASE, PASSPHRASE, cipher)
                self.assertEqual(self.page.run('encrypt'), 'report.doc.DPc encrypted')
                from_page = self.page.saved('report.doc.DPc')

                self.cli('encrypt', '-q', '-a', cipher, '-o', 'cli.DPc', 'report.doc', cwd=folder)
                self.assertSameBytes(from_page, (folder / 'cli.DPc').read_bytes())
                (folder / 'page.DPc').write_bytes(from_page)
                self.cli('decrypt', '-q', '-o', 'back', 'page.DPc', cwd=folder)
                self.assertSameBytes((folder / 'back').read_bytes(), plain)

                shutil.move(folder / 'cli.DPc', folder / 'from cli.doc.DPc')
                self.page.fill(folder / 'from cli.doc.DPc', PASSPHRASE)
                self.assertEqual(self.page.run('decrypt'), 'from cli.doc decrypted')
                self.assertSameBytes(self.page.saved('from cli.doc'), plain)

    def test_a_self_decrypting_page_saves_its_file_under_its_name(self):
        # The page sealwick-cli writes, opened on its own: decrypt only, for a stub's cipher and one
        # no stub has; a wrong pass phrase saves nothing and the right one then still works.
        for index, cipher in enumerate(['Twofish', 'Serpent']):
            with self.subTest(cipher=cipher):
                folder = self.fresh(f'carried-{cipher}')
                plain = sample(2 * PAGE_CHUNK + 7, 40 + index)
                (folder / 'report.doc').write_bytes(plain)
                self.cli('encrypt', '-q', '-a', cipher, '--remove', 'report.doc', cwd=folder)
                self.cli('sfx', '-q', '--system', 'web', 'report.doc.DPc', cwd=folder)
                self.assertFalse((folder / 'report.doc.DPc').exists())
                self.page.load(folder / 'downloads', folder / 'report.doc.html')
                for hidden in ('file', 'confirm', 'algorithm', 'encrypt'):
                    self.assertFalse(self.page.element(hidden).is_displayed(), hidden)
                self.assertIn('report.doc', self.page.element('lead').text)

                self.page.element('passphrase').send_keys('wrong')
                self.assertEqual(self.page.run('decrypt'), INCORRECT)
                self.page.element('passphrase').clear()
                self.page.element('passphrase').send_keys(PASSPHRASE)
                self.assertEqual(self.page.run('decrypt'), 'report.doc decrypted')
                self.assertSameBytes(self.page.saved('report.doc'), plain)
                self.assertEqual(sorted(p.name for p in (folder / 'downloads').iterdir()), ['report.doc'])

    def test_a_program_of_every_layout_gives_up_its_file(self):
        plain = sample(70000, 99)
        for name, stub_length, cipher in LAYOUTS:
            with self.subTest(layout=name):
                folder = self.fresh(name.replace(' ', '-'))
                (folder / 'plain').write_bytes(plain)
                self.cli('encrypt', '-q', '-a', cipher, '-o', 'payload', 'plain', cwd=folder)
                field = b'report.doc.dpa'.ljust(NAME_FIELD_BYTES, b' ')
                program = folder / 'report.exe'
                with program.open('wb') as out:
                    out.write(b'MZ'.ljust(stub_length, b'\0'))
                    out.write(field)
                    out.write((folder / 'payload').read_bytes())
                self.page.fill(program, PASSPHRASE)
                self.assertEqual(self.page.run('decrypt'), 'report.doc decrypted')
                self.assertSameBytes(self.page.saved('report.doc'), plain)

                self.page.fill(program, 'not the pass phrase')
                self.assertIn('"report.doc" does not open', self.page.run('decrypt'))
                self.assertEqual(sorted(p.name for p in self.page.downloads.iterdir()), ['report.doc'])

    def test_refusals_save_nothing(self):
        folder = self.fresh('refusals')
        (folder / 'short.DPc').write_bytes(b'x' * 31)
        (folder / 'report.doc').write_bytes(sample(4000, 7))
        self.cli('encrypt', '-q', '-o', 'report.doc.DPc', 'report.doc', cwd=folder)
        cases = [
            ('a wrong pass phrase', 'report.doc.DPc', 'decrypt', 'wrong', None, INCORRECT),
            ('a file shorter than a check block', 'short.DPc', 'decrypt', PASSPHRASE, None,
             MESSAGE['Not_Encrypted']),
            ('no confirmation', 'report.doc', 'encrypt', PASSPHRASE, None, MESSAGE['Confirm_Password']),
            ('a differing confirmation', 'report.doc', 'encrypt', PASSPHRASE, 'other', MESSAGE['Pass_Equal']),
            ('no pass phrase', 'report.doc', 'decrypt', '', None, MESSAGE['Enter_Password']),
        ]
        for what, name, button, passphrase, confirm, expected in cases:
            with self.subTest(what):
                self.page.fill(folder / name, passphrase, confirm)
                self.assertEqual(self.page.run(button), expected)
        self.assertEqual(list(self.page.downloads.iterdir()), [])

    def test_cancel_saves_nothing_and_the_page_goes_on(self):
        folder = self.fresh('cancel')
        large = folder / 'large'
        with large.open('wb') as out:
            out.truncate(240 * 1048576)
        self.page.fill(large, PASSPHRASE, PASSPHRASE, 'Serpent')
        self.page.element('encrypt').click()
        self.page.wait(lambda d: float(self.page.element('progress').get_attribute('value')) > 0)
        self.page.element('cancel').click()
        self.assertEqual(self.page.finished(), CANCELLED)
        self.assertEqual(list(self.page.downloads.iterdir()), [])

        (folder / 'small').write_bytes(sample(100, 3))
        self.page.fill(folder / 'small', PASSPHRASE, PASSPHRASE, 'Blowfish')
        self.assertEqual(self.page.run('encrypt'), 'small.DPc encrypted')

    def test_a_result_over_the_download_limit_streams_to_the_chosen_file(self):
        folder = self.fresh('stream')
        size = BLOB_LIMIT + 1000003
        with (folder / 'zeros').open('wb') as out:
            out.truncate(size)
        self.cli('encrypt', '-q', '-a', 'RC6', '-o', 'large.DPc', 'zeros', cwd=folder)
        (folder / 'zeros').unlink()
        self.page.driver.execute_script(FAKE_SAVE_PICKER)
        saved = lambda: self.page.driver.execute_script('return savedFile')
        cases = [
            ('whole', False, 'large decrypted',
             {'suggested': 'large', 'written': size, 'nonzero': 0, 'closed': True, 'aborted': False}),
            ('cancelled', True, CANCELLED, {'closed': False, 'aborted': True}),
        ]
        for what, cancel, status, expected in cases:
            with self.subTest(what):
                self.page.driver.execute_script('savedFile.written = 0; savedFile.closed = savedFile.aborted = false')
                self.page.fill(folder / 'large.DPc', PASSPHRASE)
                if cancel:
                    self.page.element('decrypt').click()
                    self.page.wait(lambda d: saved()['written'] > 0)
                    self.page.element('cancel').click()
                    self.assertEqual(self.page.finished(), status)
                else:
                    self.assertEqual(self.page.run('decrypt'), status)
                self.assertEqual({key: saved()[key] for key in expected}, expected)
        self.assertEqual(list(self.page.downloads.iterdir()), [])

    def test_a_windows_1252_pass_phrase_opens_with_the_typed_word_and_enter(self):
        folder = self.fresh('windows-1252')
        shutil.copy(pathlib.Path(ARGS.data) / 'kennwoert_1252.txt.DPc', folder)
        self.page.fill(folder / 'kennwoert_1252.txt.DPc', 'Kennwört')
        self.page.driver.execute_script("document.getElementById('status').dataset.kind = ''")
        self.page.element('passphrase').send_keys(Keys.ENTER)
        self.assertEqual(self.page.finished(),
                         'kennwoert_1252.txt decrypted (the pass phrase as its Windows-1252 bytes)')
        self.assertSameBytes(self.page.saved('kennwoert_1252.txt'),
                         (pathlib.Path(ARGS.data) / 'kennwoert_1252.txt').read_bytes())

    def test_every_control_has_a_name_and_takes_the_keyboard(self):
        self.fresh('names')
        for id_ in ('file', 'passphrase', 'confirm', 'algorithm', 'encrypt', 'decrypt', 'cancel', 'progress'):
            with self.subTest(control=id_):
                name = self.page.driver.execute_script(
                    """const e = document.getElementById(arguments[0]);
                       if (e.getAttribute('aria-label')) return e.getAttribute('aria-label');
                       if (e.getAttribute('aria-labelledby'))
                           return document.getElementById(e.getAttribute('aria-labelledby')).textContent;
                       if (e.labels && e.labels.length) return e.labels[0].textContent;
                       return e.textContent;""", id_)
                self.assertTrue(name.strip(), f'{id_} has no accessible name')
                self.assertNotEqual(self.page.element(id_).get_attribute('tabindex'), '-1')
        self.assertEqual(self.page.element('status').get_attribute('role'), 'status')

    def test_the_page_sends_nothing(self):
        hits = []

        class Counter(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                hits.append(self.path)
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        server = http.server.HTTPServer(('127.0.0.1', 0), Counter)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            self.page.driver.get_log('performance')  # drops what earlier tests logged
            folder = self.fresh('network')
            (folder / 'report.doc').write_bytes(sample(5000, 5))
            self.page.fill(folder / 'report.doc', PASSPHRASE, PASSPHRASE)
            self.assertEqual(self.page.run('encrypt'), 'report.doc.DPc encrypted')
            self.page.fill(self.page.downloads / 'report.doc.DPc', PASSPHRASE)
            self.page.run('decrypt')
            requested = [json.loads(entry['message'])['message'] for entry in self.page.driver.get_log('performance')]
            urls = [m['params']['request']['url'] for m in requested if m['method'] == 'Network.requestWillBeSent']
            self.assertTrue(urls, 'the log shows no request at all, not even the page')
            # The page itself, its worker and its downloads, and the browser's own chrome: pages.
            self.assertEqual([u for u in urls if not u.startswith(('file:', 'blob:', 'data:', 'chrome:'))], [])

            # The page's own policy stops whatever script in it would reach out.
            url = f'http://127.0.0.1:{server.server_port}/'
            self.page.driver.execute_script(
                """new Image().src = arguments[0] + 'image';
                   fetch(arguments[0] + 'fetch').catch(() => {});""", url)
            # Either the policy's refusal of both shows in the console, or a request reached the server.
            refusals = []
            self.page.wait(lambda d: refusals.extend(e['message'] for e in d.get_log('browser')) or hits or
                           all(any('Content Security Policy' in m and what in m for m in refusals)
                               for what in ('image', 'fetch')))
            self.assertEqual(hits, [])
        finally:
            server.shutdown()
            server.server_close()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True)
    parser.add_argument('--cli', required=True)
    parser.add_argument('--data', required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.cli = str(pathlib.Path(ARGS.cli).resolve())  # run from each case's own folder
    if not os.access(CHROMEDRIVER, os.X_OK):
        print('chromedriver is missing: skipped')
        sys.exit(77)
    # The browser gets the environment it needs, not the caller's: no display, an English locale.
    os.environ.pop('DISPLAY', None)
    os.environ.update(LANG='C.UTF-8', LC_ALL='C.UTF-8', LANGUAGE='en')
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == '__main__':
    main()
