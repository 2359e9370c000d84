// The benchmark's worker: every algorithm's CBC encryption and decryption through the engine's own
// calls (sw_start_encryption, sw_open_encrypted, sw_process), chunk by chunk as the page's worker
// passes a file, timing the engine alone; the copies into and out of its memory are left out.
'use strict';

// CHUNK_BYTES, the page's chunk, comes before this script: run.py takes it from web/worker.js.
const CHECK_BLOCK_BYTES = 32;
const PASSPHRASE = new TextEncoder().encode('correct horse battery staple');

let engine = null;

function setPassphrase() {
  engine.HEAPU8.set(PASSPHRASE, engine._sw_passphrase(PASSPHRASE.length));
}

// One pass over data (a whole number of chunks) in the engine's buffer; the seconds sw_process took.
function pass(buffer, data, decrypt) {
  let seconds = 0;
  for (let at = 0; at < data.length; at += CHUNK_BYTES) {
    const chunk = data.subarray(at, at + CHUNK_BYTES);
    engine.HEAPU8.set(chunk, buffer);
    const started = performance.now();
    if (engine._sw_process(buffer, chunk.length, decrypt ? 1 : 0, 0) !== 0) {
      throw new Error('sw_process refused a chunk');
    }
    seconds += (performance.now() - started) / 1000;
    chunk.set(engine.HEAPU8.subarray(buffer, buffer + chunk.length));
  }
  return seconds;
}

function bench(mib, rounds) {
  const bytes = mib << 20;
  const buffer = engine._malloc(CHUNK_BYTES);
  const rows = [];
  for (let algorithm = 0; algorithm < engine._sw_algorithm_count(); ++algorithm) {
    const name = engine.UTF8ToString(engine._sw_algorithm_name(algorithm));
    const plain = new Uint8Array(bytes);
    for (let i = 0; i < plain.length; ++i) {
      plain[i] = (i * 131 + (i >>> 9)) & 0xff;
    }
    let encrypt = Infinity;
    let decrypt = Infinity;
    let intact = true;
    // Round 0 is not counted: Chromium runs a WebAssembly function on its baseline compiler's code
    // until the optimised code is ready, which a first long call does not wait for.
    for (let round = 0; round <= rounds; ++round) {
      // Each round encrypts a copy of the plain bytes under a fresh key and decrypts it back.
      const data = plain.slice();
      setPassphrase();
      if (engine._sw_start_encryption(algorithm, buffer) !== 0) {
        throw new Error('no algorithm ' + algorithm);
      }
      const check = engine.HEAPU8.slice(buffer, buffer + CHECK_BLOCK_BYTES);
      const encryptSeconds = pass(buffer, data, false);
      setPassphrase();
      engine.HEAPU8.set(check, buffer);
      if (engine._sw_open_encrypted(buffer) !== algorithm) {
        throw new Error(name + ': the CheckBlock did not open');
      }
      const decryptSeconds = pass(buffer, data, true);
      if (round > 0) {
        encrypt = Math.min(encrypt, encryptSeconds);
        decrypt = Math.min(decrypt, decryptSeconds);
      }
      engine._sw_end();
      for (let i = 0; i < data.length && intact; i += 4093) {
        intact = data[i] === plain[i];
      }
    }
    const row = { algorithm: name, encrypt: mib / encrypt, decrypt: mib / decrypt, intact };
    postMessage({ type: 'line', text: `${name} ${row.encrypt.toFixed(1)} ${row.decrypt.toFixed(1)}` });
    rows.push(row);
  }
  engine._free(buffer);
  return rows;
}

onmessage = (event) => {
  if (event.data.op === 'bench') {
    try {
      postMessage({ type: 'result', rows: bench(event.data.mib, event.data.rounds) });
    } catch (error) {
      postMessage({ type: 'fail', reason: 'error', detail: String(error && error.message ? error.message : error) });
    }
  }
};

SealwickEngine({ wasmBinary: Uint8Array.from(atob(SEALWICK_WASM), (c) => c.charCodeAt(0)) }).then((instance) => {
  engine = instance;
  postMessage({ type: 'ready' });
}, (error) => {
  postMessage({ type: 'fail', reason: 'error', detail: String(error) });
});
