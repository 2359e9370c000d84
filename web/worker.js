// The page's worker: it reads the chosen file in slices, passes them through the engine and hands
// the result back, so the page stays responsive and a file never has to be whole in memory here.
'use strict';

// The engine's pass: a multiple of every block length, and short. Chromium first runs a WebAssembly
// function on its baseline compiler's code and swaps in the optimised code for the next call: a
// long first call would run all of its chunk several times slower.
const CHUNK_BYTES = 256 << 10;
// A read of the file: many engine passes. Chromium reads a file's slices at a cost per read that
// small slices pay many times over, and reads on while earlier ones are computed.
const READ_BYTES = 16 << 20;
const READS_AHEAD = 3;
const CHECK_BLOCK_BYTES = 32;
const UNACKED_CHUNKS = 4; // reads on their way to a streamed save before the worker waits

let engine = null;
let cancelRequested = false;
let acked = 0;
let ackWaiter = null;

function decodeBase64(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) {
    bytes[i] = raw.charCodeAt(i);
  }
  return bytes;
}

async function readSlice(file, from, to) {
  return new Uint8Array(await file.slice(from, to).arrayBuffer());
}

class Stopped extends Error {
  constructor(reason, detail) {
    super(reason);
    this.reason = reason;
    this.detail = detail || '';
  }
}

// One run of the engine: its buffers, and the wipe on every way out.
class EngineRun {
  constructor(passphrase) {
    this.buffer = engine._malloc(CHUNK_BYTES);
    const target = engine._sw_passphrase(passphrase.length);
    if (target !== 0) {
      engine.HEAPU8.set(passphrase, target);
    }
    passphrase.fill(0);
    this.refused = target === 0;
  }

  // Copies bytes into the engine's buffer; the pointer to them.
  put(bytes) {
    engine.HEAPU8.set(bytes, this.buffer);
    return this.buffer;
  }

  text(pointer) {
    return engine.UTF8ToString(pointer);
  }

  withString(value, call) {
    const length = engine.lengthBytesUTF8(value) + 1;
    const pointer = engine._malloc(length);
    engine.stringToUTF8(value, pointer, length);
    try {
      return this.text(call(pointer));
    } finally {
      engine._free(pointer);
    }
  }

  end() {
    engine._sw_end();
    engine.HEAPU8.fill(0, this.buffer, this.buffer + CHUNK_BYTES);
    engine._free(this.buffer);
  }
}

function waitForAck(sent) {
  if (sent - acked <= UNACKED_CHUNKS) {
    return Promise.resolve();
  }
  return new Promise((resolve) => {
    ackWaiter = () => {
      if (sent - acked <= UNACKED_CHUNKS || cancelRequested) {
        ackWaiter = null;
        resolve();
      }
    };
  });
}

// The body from offset to the end, through the engine pass by pass; prefix goes out first.
async function runBody(run, file, offset, decrypt, stream, prefix) {
  const parts = [];
  let sent = 0;
  // Bytes the worker owns (a read, computed in place, or the CheckBlock): a streamed chunk hands its
  // buffer over without a copy, a Blob copies it once where it is kept.
  const emit = async (bytes) => {
    if (stream) {
      sent += 1;
      postMessage({ type: 'chunk', data: bytes }, [bytes.buffer]);
      await waitForAck(sent);
    } else {
      parts.push(new Blob([bytes]));
    }
  };
  if (prefix) {
    await emit(prefix);
  }
  const total = file.size - offset;
  // The reads after this one are on their way while it is computed.
  const reads = [];
  let readEnd = offset;
  const readAhead = () => {
    while (reads.length < READS_AHEAD && readEnd < file.size) {
      const to = Math.min(file.size, readEnd + READ_BYTES);
      reads.push(readSlice(file, readEnd, to));
      readEnd = to;
    }
  };
  let position = offset;
  readAhead();
  while (reads.length > 0) {
    const bytes = await reads.shift();
    readAhead();
    if (cancelRequested) {
      throw new Stopped('cancelled');
    }
    for (let from = 0; from < bytes.length; from += CHUNK_BYTES) {
      const piece = bytes.subarray(from, Math.min(bytes.length, from + CHUNK_BYTES));
      const end = position + piece.length;
      const pointer = run.put(piece);
      if (engine._sw_process(pointer, piece.length, decrypt ? 1 : 0, end === file.size ? 1 : 0) !== 0) {
        throw new Stopped('error', 'chunk');
      }
      piece.set(engine.HEAPU8.subarray(pointer, pointer + piece.length));
      position = end;
    }
    await emit(bytes);
    postMessage({ type: 'progress', done: position - offset, total });
  }
  if (cancelRequested) {
    throw new Stopped('cancelled');
  }
  return stream ? null : new Blob(parts, { type: 'application/octet-stream' });
}

// Where the body starts and what the result is called: an encrypted file, or a program of a known
// layout carrying one.
async function openForDecryption(run, file) {
  if (file.size < CHECK_BLOCK_BYTES) {
    throw new Stopped('notEncrypted');
  }
  const head = await readSlice(file, 0, CHECK_BLOCK_BYTES);
  const algorithm = engine._sw_open_encrypted(run.put(head));
  if (algorithm >= 0) {
    const plain = run.withString(file.name, (p) => engine._sw_plain_name(p));
    return {
      offset: CHECK_BLOCK_BYTES,
      name: plain || file.name,
      algorithm: run.text(engine._sw_algorithm_name(algorithm)),
      program: false,
    };
  }
  const windowBytes = engine._sw_program_window_bytes();
  const windows = new Map(); // the bytes at each offset, read once for every layout that shares it
  let seen = null;
  for (let layout = 0; layout < engine._sw_layout_count(); ++layout) {
    const at = engine._sw_layout_offset(layout);
    if (file.size < at + windowBytes) {
      continue;
    }
    if (!windows.has(at)) {
      windows.set(at, await readSlice(file, at, at + windowBytes));
    }
    const answer = engine._sw_open_program(layout, run.put(windows.get(at)));
    if (answer === 2) {
      return { offset: at + windowBytes, name: run.text(engine._sw_carried_name()), algorithm: '', program: true };
    }
    if (answer !== 0 && seen === null) {
      seen = { answer, name: run.text(engine._sw_carried_name()) };
    }
  }
  if (seen === null) {
    throw new Stopped('incorrect');
  }
  throw new Stopped(seen.answer === 3 ? 'nameRefused' : 'programIncorrect', seen.name);
}

async function start(job) {
  cancelRequested = false;
  acked = 0;
  const run = new EngineRun(job.passphrase);
  try {
    if (run.refused) {
      throw new Stopped('error', 'the pass phrase is longer than 64 KiB');
    }
    if (job.mode === 'decrypt') {
      const opened = await openForDecryption(run, job.file);
      const form = run.text(engine._sw_form_name());
      postMessage({ type: 'opened', name: opened.name, algorithm: opened.algorithm, form });
      const blob = await runBody(run, job.file, opened.offset, true, job.stream, null);
      postMessage({ type: 'done', name: opened.name, blob });
    } else {
      const check = new Uint8Array(CHECK_BLOCK_BYTES);
      if (engine._sw_start_encryption(job.algorithm, run.buffer) !== 0) {
        throw new Stopped('error', 'algorithm');
      }
      check.set(engine.HEAPU8.subarray(run.buffer, run.buffer + CHECK_BLOCK_BYTES));
      const name = run.withString(job.file.name, (p) => engine._sw_encrypted_name(p));
      postMessage({ type: 'opened', name, algorithm: '', form: '' });
      const blob = await runBody(run, job.file, 0, false, job.stream, check);
      postMessage({ type: 'done', name, blob });
    }
  } catch (error) {
    if (error instanceof Stopped) {
      postMessage({ type: error.reason === 'cancelled' ? 'cancelled' : 'fail', reason: error.reason, detail: error.detail });
    } else {
      postMessage({ type: 'fail', reason: 'error', detail: String(error && error.message ? error.message : error) });
    }
  } finally {
    run.end();
  }
}

onmessage = (event) => {
  const message = event.data;
  if (message.op === 'cancel') {
    cancelRequested = true;
    if (ackWaiter) {
      ackWaiter();
    }
  } else if (message.op === 'written') {
    acked += 1;
    if (ackWaiter) {
      ackWaiter();
    }
  } else if (message.op === 'run') {
    start(message);
  }
};

SealwickEngine({ wasmBinary: decodeBase64(SEALWICK_WASM) }).then((instance) => {
  engine = instance;
  const algorithms = [];
  for (let i = 0; i < engine._sw_algorithm_count(); ++i) {
    algorithms.push(engine.UTF8ToString(engine._sw_algorithm_name(i)));
  }
  postMessage({ type: 'ready', algorithms });
}, (error) => {
  postMessage({ type: 'fail', reason: 'error', detail: String(error) });
});
