#!/usr/bin/env python3
"""The browser page's speed, measured in one run beside the native portable kernels:

1. CBC encryption and decryption MB/s per algorithm in the WebAssembly engine, inside headless
   Chromium, in a worker as the page runs it (bench.html, bench_worker.js);
2. the same passes natively through bench_ciphers, each algorithm forced onto its portable kernel;
3. the whole page: a file of --page-mib decrypted through sealwick.html into a download, per
   algorithm, from the click to the finished download;
4. a file just over the download limit decrypted through the streaming save path (a save dialog
   that only counts what reaches it), with the browser's peak resident memory, summed over its
   processes, against its resident memory before the run.

Prints a table with the ratios; --json keeps the numbers. Works in a scratch folder of its own."""

import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

HERE = pathlib.Path(__file__).resolve().parent
# The page's own way of building its worker, imported from the sources without leaving a cache there.
sys.dont_write_bytecode = True
WEB_SOURCES = HERE.parent.parent / 'web'
sys.path.insert(0, str(WEB_SOURCES))
import make_page  # noqa: E402

CHROMEDRIVER = '/usr/bin/chromedriver'
PASSPHRASE = 'correct horse battery staple'
BLOB_LIMIT = 256 << 20  # the largest result the page offers as a download
CEILING = 900  # seconds; a generous bound on any one state the run waits for

# A save dialog answered by a file that only counts what reaches it.
COUNTING_SAVE_PICKER = """
window.savedFile = {written: 0, closed: false};
window.showSaveFilePicker = async () => ({createWritable: async () => ({
  write: async (bytes) => { savedFile.written += bytes.byteLength; },
  close: async () => { savedFile.closed = true; },
  abort: async () => {},
})});
"""


def browser(scratch, downloads):
    options = webdriver.ChromeOptions()
    for argument in ('--headless=new', '--no-sandbox', '--disable-gpu', '--lang=en-US',
                     '--user-data-dir=' + str(scratch / 'profile')):
        options.add_argument(argument)
    options.add_experimental_option('prefs', {'intl.accept_languages': 'en-US',
                                              'download.prompt_for_download': False})
    service = Service(CHROMEDRIVER)
    driver = webdriver.Chrome(service=service, options=options)
    driver.execute_cdp_cmd('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': str(downloads)})
    return driver, service.process.pid


def wait(driver, condition, ceiling=CEILING):
    return WebDriverWait(driver, ceiling, poll_frequency=0.02).until(condition)


def page_chunk_definition():
    """The page worker's own definition of its chunk, so that the benchmark passes the same."""
    definition = re.search(r'^const CHUNK_BYTES = [^;\n]+;$', (WEB_SOURCES / 'worker.js').read_text(encoding='utf-8'),
                           re.MULTILINE)
    if not definition:
        sys.exit('engine benchmark: web/worker.js defines no CHUNK_BYTES')
    return definition.group(0) + '\n'


def engine_page(web, scratch, tag):
    """bench.html with the engine's script, its WebAssembly (both from the folder web) and the
    benchmark's worker, behind the page's chunk, inlined."""
    worker = make_page.worker_source((web / 'sealwick_engine.js').read_text(encoding='utf-8'),
                                     (web / 'sealwick_engine.wasm').read_bytes(),
                                     page_chunk_definition() + (HERE / 'bench_worker.js').read_text(encoding='utf-8'))
    page = scratch / f'bench-{tag}.html'
    page.write_text((HERE / 'bench.html').read_text().replace('@WORKER@', worker))
    return page


def wasm_speeds(driver, page, mib, rounds):
    driver.get(page.as_uri() + f'?mib={mib}&rounds={rounds}')
    wait(driver, lambda d: d.execute_script('return window.benchResult || window.benchError'))
    error = driver.execute_script('return window.benchError')
    if error:
        sys.exit('engine benchmark: ' + error)
    rows = driver.execute_script('return window.benchResult')
    broken = [row['algorithm'] for row in rows if not row['intact']]
    if broken:
        sys.exit('engine benchmark: decryption did not give the plain bytes back for ' + ', '.join(broken))
    return {row['algorithm']: row for row in rows}


def native_speeds(build, scratch, mib, repetitions):
    """MiB/s of each algorithm's portable kernel, as bench_ciphers reports it (bytes per second)."""
    report = scratch / 'native.json'
    subprocess.run(
        [str(build / 'bench' / 'bench_ciphers'), f'--mib={mib}', '--kernels',
         '--benchmark_filter=^cbc_(en|de)crypt/[^/]+/sealwick\\.portable/', f'--benchmark_out={report}',
         '--benchmark_out_format=json', f'--benchmark_repetitions={repetitions}'],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    speeds = {}
    for entry in json.loads(report.read_text())['benchmarks']:
        if entry.get('run_type') == 'aggregate' or 'bytes_per_second' not in entry:
            continue
        direction, algorithm = entry['run_name'].split('/')[:2]
        key = (algorithm, 'encrypt' if direction == 'cbc_encrypt' else 'decrypt')
        speeds[key] = max(speeds.get(key, 0), entry['bytes_per_second'] / (1 << 20))
    return speeds


def cli_encrypt(cli, folder, source, algorithm, output):
    (folder / 'passphrase').write_text(PASSPHRASE, encoding='utf-8')
    subprocess.run([str(cli), 'encrypt', '-q', '-a', algorithm, '-o', output, source,
                    '--passphrase-file', str(folder / 'passphrase')],
                   cwd=folder, check=True, env=dict(os.environ, LC_ALL='C.UTF-8'))


def process_tree_rss(root):
    """Resident bytes of root's descendants (the browser and its helpers), summed."""
    children = {}
    for entry in pathlib.Path('/proc').iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / 'stat').read_text().rsplit(')', 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry.name))
            except (OSError, IndexError):
                pass
    total, todo = 0, list(children.get(root, []))
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            for line in pathlib.Path(f'/proc/{pid}/status').read_text().splitlines():
                if line.startswith('VmRSS:'):
                    total += int(line.split()[1]) * 1024
        except OSError:
            pass
    return total


def open_page(driver, page):
    driver.get(page.as_uri())
    wait(driver, lambda d: d.execute_script('return document.body.dataset.state') == 'idle')


def decrypt_through_page(driver, path):
    """Seconds from the click on Decrypt to the page's end of the run."""
    driver.execute_script("document.getElementById('status').dataset.kind = ''")
    driver.find_element(By.ID, 'file').send_keys(str(path))
    field = driver.find_element(By.ID, 'passphrase')
    field.clear()
    field.send_keys(PASSPHRASE)
    started = time.monotonic()
    driver.find_element(By.ID, 'decrypt').click()
    wait(driver, lambda d: d.execute_script(
        "return document.body.dataset.state === 'idle' && "
        "['done', 'error'].includes(document.getElementById('status').dataset.kind)"))
    seconds = time.monotonic() - started
    status = driver.find_element(By.ID, 'status')
    if status.get_attribute('data-kind') != 'done':
        sys.exit('page: ' + status.text)
    return seconds


def page_speeds(driver, page, cli, scratch, algorithms, mib):
    folder = scratch / 'page'
    downloads = folder / 'downloads'
    downloads.mkdir(parents=True)
    driver.execute_cdp_cmd('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': str(downloads)})
    (folder / 'report.doc').write_bytes(os.urandom(mib << 20))
    open_page(driver, page)
    speeds = {}
    for algorithm in algorithms:
        cli_encrypt(cli, folder, 'report.doc', algorithm, 'in.DPc')
        # The run ends when the page hands the Blob to the download; the check waits for the file.
        seconds = decrypt_through_page(driver, folder / 'in.DPc')
        target = downloads / 'in'
        wait(driver, lambda d: target.exists() and not list(downloads.glob('*.crdownload')))
        if target.read_bytes() != (folder / 'report.doc').read_bytes():
            sys.exit(f'page: {algorithm} did not decrypt to the plain bytes')
        target.unlink()
        (folder / 'in.DPc').unlink()
        speeds[algorithm] = mib / seconds
    shutil.rmtree(folder)
    return speeds


def streaming_run(driver, root, page, cli, scratch, algorithm, mib):
    folder = scratch / 'stream'
    folder.mkdir()
    with (folder / 'large').open('wb') as out:
        out.truncate(mib << 20)
    cli_encrypt(cli, folder, 'large', algorithm, 'large.DPc')
    (folder / 'large').unlink()
    open_page(driver, page)
    driver.execute_script(COUNTING_SAVE_PICKER)
    before = process_tree_rss(root)
    peak = [before]
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], process_tree_rss(root))
            time.sleep(0.05)

    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        seconds = decrypt_through_page(driver, folder / 'large.DPc')
    finally:
        done.set()
        sampler.join()
    written = driver.execute_script('return savedFile.written')
    if written != mib << 20:
        sys.exit(f'streaming: {written} bytes reached the file, not {mib << 20}')
    shutil.rmtree(folder)
    return {'algorithm': algorithm, 'mib': mib, 'speed': mib / seconds,
            'rss_before_mib': before / (1 << 20), 'rss_peak_mib': peak[0] / (1 << 20)}


def measure(driver, root, webs, cli, scratch, args):
    """The engine, the page and the streaming save of each build (a folder in webs), the builds taking
    turns round by round so that a change in the machine's load falls on all of them alike; the best
    round of each counts."""
    engines = {tag: engine_page(web, scratch, tag) for tag, web in webs.items()}
    runs = {tag: {'wasm': {}, 'page': {}, 'stream': None} for tag in webs}
    best = lambda old, new: new if old is None else max(old, new)
    for _ in range(args.rounds):
        for tag, web in webs.items():
            run = runs[tag]
            for algorithm, row in wasm_speeds(driver, engines[tag], args.mib, 1).items():
                old = run['wasm'].get(algorithm, {})
                run['wasm'][algorithm] = {d: best(old.get(d), row[d]) for d in ('encrypt', 'decrypt')}
            if args.page_mib:
                page = page_speeds(driver, web / 'sealwick.html', cli, scratch, list(run['wasm']), args.page_mib)
                run['page'] = {a: best(run['page'].get(a), speed) for a, speed in page.items()}
            if args.stream_mib:
                stream = streaming_run(driver, root, web / 'sealwick.html', cli, scratch, args.stream_algorithm,
                                       args.stream_mib)
                if run['stream'] is None or stream['speed'] > run['stream']['speed']:
                    run['stream'] = stream
    return runs


def print_table(title, native, runs):
    """One row per algorithm: native, then each run's engine and page speeds over native."""
    print(title)
    header = f"{'algorithm':<10} {'native':>8}"
    for tag in runs:
        header += f" {tag + ' wasm':>14} {'ratio':>6} {tag + ' page':>14} {'ratio':>6}"
    print(header)
    for algorithm in next(iter(runs.values()))['wasm']:
        direction = title.split()[0]
        n = native[(algorithm, direction)]
        line = f'{algorithm:<10} {n:8.1f}'
        for run in runs.values():
            w = run['wasm'][algorithm][direction]
            line += f' {w:14.1f} {w / n:6.2f}'
            p = run['page'].get(algorithm) if direction == 'decrypt' else None
            line += f' {p:14.1f} {p / n:6.2f}' if p else f" {'-':>14} {'-':>6}"
        print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default='build/ci', help='the ci build folder')
    parser.add_argument('--baseline', help='a folder with an earlier sealwick_engine.js, .wasm and sealwick.html '
                                           'to measure in the same run, for a before and after')
    parser.add_argument('--mib', type=int, default=16, help='MiB per engine and native pass')
    parser.add_argument('--rounds', type=int, default=3, help='passes per algorithm; the best counts')
    parser.add_argument('--page-mib', type=int, default=64, help='MiB decrypted through the page per algorithm (0: skip)')
    parser.add_argument('--stream-mib', type=int, default=(BLOB_LIMIT >> 20) + 1,
                        help='MiB through the streaming save path (0: skip)')
    parser.add_argument('--stream-algorithm', default='Blowfish')
    parser.add_argument('--json', help='also write the numbers here')
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    cli = build / 'bin' / 'sealwick-cli'
    webs = {'now': build / 'web-page' / 'web'}
    if args.baseline:
        webs = {'before': pathlib.Path(args.baseline).resolve(), 'after': webs['now']}

    scratch = pathlib.Path(tempfile.mkdtemp(prefix='sealwick-bench-web-'))
    driver = None
    try:
        (scratch / 'downloads').mkdir()
        driver, root = browser(scratch, scratch / 'downloads')
        version = driver.capabilities.get('browserVersion', '?')
        native = native_speeds(build, scratch, args.mib, args.rounds)
        runs = measure(driver, root, webs, cli, scratch, args)
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(scratch, ignore_errors=True)

    print(f'Chromium {version}; MiB/s; engine, page and native: best of {args.rounds} rounds over {args.mib} MiB; '
          f'page: {args.page_mib} MiB from the click to the download')
    print_table('decrypt (CBC)', native, runs)
    print_table('encrypt (CBC)', native, runs)
    for tag, run in runs.items():
        stream = run['stream']
        if stream:
            print(f"{tag} streaming save: {stream['mib']} MiB {stream['algorithm']} at {stream['speed']:.1f} MiB/s; "
                  f"browser resident memory {stream['rss_before_mib']:.0f} MiB before, "
                  f"{stream['rss_peak_mib']:.0f} MiB at peak")
    if args.json:
        native_rows = {f'{algorithm} {direction}': speed for (algorithm, direction), speed in native.items()}
        pathlib.Path(args.json).write_text(json.dumps({'chromium': version, 'native': native_rows, 'runs': runs},
                                                      indent=1))


if __name__ == '__main__':
    main()
