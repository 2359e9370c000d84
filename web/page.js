// The page: the controls, the texts in the browser's language and the saving of results. The work
// itself runs in a worker made from the inline source above, so nothing is ever fetched.
'use strict';

const BLOB_LIMIT = 256 * 1024 * 1024; // above this a result streams to disk where the browser can
const DEFAULT_ALGORITHM = 'Blowfish';

const $ = (id) => document.getElementById(id);

// The window's text table, in the first of the browser's languages it has; English otherwise.
const language = (() => {
  for (const wanted of navigator.languages || [navigator.language || 'en']) {
    const code = String(wanted).toLowerCase().split('-')[0];
    if (TEXTS[code]) {
      return code;
    }
  }
  return 'en';
})();

function text(name) {
  const found = (TEXTS[language] && TEXTS[language][name]) || TEXTS.en[name] || name;
  return found.replace(/&(.)/g, '$1');
}

// The page's own texts, beside the table's.
const OWN = {
  en: {
    passphrase: 'Pass phrase',
    dropHint: 'Choose a file or drop one here: a file to encrypt, a .DPc file or a self-extracting program to decrypt.',
    offline: 'This page works offline: it sends nothing anywhere. The file never leaves this device.',
    limitBlob: 'This browser saves results up to 256 MiB; larger ones need a Chromium-based browser.',
    limitStream: 'Results above 256 MiB are written straight to a file you choose.',
    tooLarge: 'This browser cannot save a result over 256 MiB. Open the page in a Chromium-based browser.',
    programIncorrect: 'Incorrect passphrase: the self-extracting program carrying "%1" does not open with it. Nothing was saved.',
    nameRefused: 'The self-extracting program is damaged: it carries the unusable name "%1". Nothing was saved.',
    failed: 'An unexpected error ended the command.',
    asForm: ' (the pass phrase as its %1 bytes)',
    carried: 'This page carries the encrypted file "%1". Type the pass phrase and decrypt it to save "%1".',
  },
  de: {
    passphrase: 'Passwort',
    carried: 'Diese Seite enthält die verschlüsselte Datei „%1“. Geben Sie das Passwort ein und entschlüsseln Sie sie, um „%1“ zu speichern.',
    offline: 'Diese Seite arbeitet offline: Sie sendet nichts. Die Datei verlässt dieses Gerät nicht.',
  },
  fr: {
    passphrase: 'Mot de passe',
    carried: 'Cette page contient le fichier chiffré « %1 ». Saisissez le mot de passe et déchiffrez-le pour enregistrer « %1 ».',
    offline: 'Cette page fonctionne hors ligne : elle n’envoie rien. Le fichier ne quitte pas cet appareil.',
  },
  es: {
    passphrase: 'Contraseña',
    carried: 'Esta página contiene el archivo cifrado «%1». Escriba la contraseña y descífrelo para guardar «%1».',
    offline: 'Esta página funciona sin conexión: no envía nada. El archivo no sale de este dispositivo.',
  },
};

function own(name, value) {
  const found = (OWN[language] && OWN[language][name]) || OWN.en[name];
  return value === undefined ? found : found.replaceAll('%1', value);
}

const controls = {
  file: $('file'),
  passphrase: $('passphrase'),
  confirm: $('confirm'),
  algorithm: $('algorithm'),
  encrypt: $('encrypt'),
  decrypt: $('decrypt'),
  cancel: $('cancel'),
  progress: $('progress'),
  status: $('status'),
};

const streamingSave = typeof window.showSaveFilePicker === 'function';

// A self-decrypting page carries its encrypted file as Base64 in an inert element; the page then
// only decrypts that file. Decoded once, in slices (one atob of hundreds of MiB fails), and the
// text dropped so that the page does not hold the file twice.
const carried = (() => {
  const element = $('carried');
  if (!element) {
    return null;
  }
  const textBase64 = element.textContent;
  const name = element.dataset.name;
  element.textContent = '';
  const slice = 4 * 1024 * 1024; // a multiple of four characters
  const parts = [];
  for (let at = 0; at < textBase64.length; at += slice) {
    const binary = atob(textBase64.slice(at, at + slice));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) {
      bytes[i] = binary.charCodeAt(i);
    }
    parts.push(bytes);
  }
  return { name, file: new File(parts, name + '.DPc') };
})();

// The file a run works on: the carried one, or the one chosen.
const currentFile = () => (carried ? carried.file : controls.file.files[0]);

function say(message, kind) {
  controls.status.textContent = message;
  controls.status.dataset.kind = kind || 'info';
}

function setState(state) {
  document.body.dataset.state = state;
  const busy = state !== 'idle';
  for (const control of [controls.file, controls.passphrase, controls.confirm, controls.algorithm, controls.encrypt,
    controls.decrypt]) {
    control.disabled = busy;
  }
  controls.cancel.disabled = state !== 'busy';
}

function labelPage() {
  document.documentElement.lang = language;
  $('lead').textContent = text('EncDec');
  $('file-label').textContent = text('InFile');
  $('file-hint').textContent = own('dropHint');
  $('passphrase-label').textContent = own('passphrase');
  $('passphrase-hint').textContent = text('PasswordHint');
  $('confirm-label').textContent = text('Confirm');
  $('confirm-hint').textContent = text('ConfirmHint');
  $('algorithm-label').textContent = text('Algorithm');
  $('algorithm-hint').textContent = text('AlgorithmHint');
  controls.encrypt.textContent = text('Encrypt');
  controls.decrypt.textContent = text('Decrypt');
  controls.cancel.textContent = text('Cancel');
  $('progress-label').textContent = text('Progress');
  $('limits').textContent = own(streamingSave ? 'limitStream' : 'limitBlob');
  $('offline').textContent = own('offline');
  if (carried) {
    $('lead').textContent = own('carried', carried.name);
    document.title = carried.name + ' – SEALWICK';
  }
}

// Decrypt only: the controls of choosing a file and of encrypting are hidden, not just disabled.
function carriedMode() {
  if (!carried) {
    return;
  }
  document.body.dataset.carried = 'true';
  for (const id of ['drop', 'confirm-label', 'confirm', 'algorithm-label', 'algorithm', 'encrypt', 'confirm-hint',
    'algorithm-hint']) {
    $(id).hidden = true;
  }
}

// The result on its way to disk: a download of a Blob, or a file the user chose, written chunk by chunk.
let sink = null;

function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

class StreamSink {
  constructor(writable) {
    this.writable = writable;
    this.chain = Promise.resolve();
    this.failed = null;
  }

  write(bytes) {
    this.chain = this.chain.then(() => this.writable.write(bytes)).then(() => {
      worker.postMessage({ op: 'written' });
    }, (error) => {
      this.failed = this.failed || error;
      worker.postMessage({ op: 'cancel' });
    });
  }

  async finish() {
    await this.chain;
    if (this.failed) {
      throw this.failed;
    }
    await this.writable.close();
  }

  // A cancel or a failure leaves no file behind: the browser drops what was written.
  async discard() {
    try {
      await this.chain;
      await this.writable.abort();
    } catch (error) {
      // already closed or aborted
    }
  }
}

const worker = new Worker(URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' })));
let running = null;

worker.onmessage = async (event) => {
  const message = event.data;
  switch (message.type) {
    case 'ready':
      for (const name of message.algorithms) {
        const option = document.createElement('option');
        option.value = String(controls.algorithm.options.length);
        option.textContent = name;
        option.selected = name === DEFAULT_ALGORITHM;
        controls.algorithm.appendChild(option);
      }
      setState('idle');
      break;
    case 'opened':
      running.name = message.name;
      running.form = message.form;
      break;
    case 'progress':
      controls.progress.value = message.total > 0 ? Math.floor((100 * message.done) / message.total) : 100;
      break;
    case 'chunk':
      sink.write(message.data);
      break;
    case 'done':
      await finishRun(message);
      break;
    case 'cancelled':
      if (sink) {
        await sink.discard();
      }
      endRun(text('Cancelled'), 'error');
      break;
    case 'fail':
      if (sink) {
        await sink.discard();
      }
      endRun(failureText(message), 'error');
      break;
    default:
      break;
  }
};

worker.onerror = (event) => {
  say(own('failed') + ' ' + (event.message || ''), 'error');
};

function failureText(message) {
  switch (message.reason) {
    case 'incorrect':
      return text('IncorrectPass');
    case 'notEncrypted':
      return text('NotEncrypted');
    case 'programIncorrect':
      return own('programIncorrect', message.detail);
    case 'nameRefused':
      return own('nameRefused', message.detail);
    default:
      return own('failed') + (message.detail ? ' (' + message.detail + ')' : '');
  }
}

async function finishRun(message) {
  try {
    if (sink) {
      await sink.finish();
    } else {
      download(message.blob, message.name);
    }
  } catch (error) {
    endRun(own('failed') + ' ' + String(error), 'error');
    return;
  }
  controls.progress.value = 100;
  // "report.doc decrypted": the name inside the sentence reads right in every language, where
  // "File decrypted successfully." with the name after it does not.
  const done = text(running.mode === 'decrypt' ? 'NoticeDecrypted' : 'NoticeEncrypted').replace('%1', message.name);
  endRun(done + (running.form ? own('asForm', running.form) : ''), 'done');
}

function endRun(message, kind) {
  sink = null;
  running = null;
  say(message, kind);
  setState('idle');
  controls.passphrase.focus();
}

// What the user chose, checked as the window checks it; null after saying what is missing.
function chosenFile(mode) {
  const file = currentFile();
  if (!file) {
    say(text('EnterInfile'), 'error');
    controls.file.focus();
    return null;
  }
  if (!controls.passphrase.value) {
    say(text('EnterPassword'), 'error');
    controls.passphrase.focus();
    return null;
  }
  if (mode === 'encrypt') {
    if (carried) {
      return null;
    }
    if (!controls.confirm.value) {
      say(text('ConfirmPassword'), 'error');
      controls.confirm.focus();
      return null;
    }
    if (controls.confirm.value !== controls.passphrase.value) {
      say(text('PassEqual'), 'error');
      controls.confirm.focus();
      return null;
    }
  }
  return file;
}

// The name a large result is first offered under, before the worker has read the file.
function suggestedName(file, mode) {
  if (mode === 'encrypt') {
    return file.name + '.DPc';
  }
  return file.name.replace(/\.dpc$/i, '') || file.name;
}

async function begin(mode) {
  if (running) {
    return;
  }
  const file = chosenFile(mode);
  if (!file) {
    return;
  }
  let stream = false;
  if (file.size > BLOB_LIMIT) {
    if (!streamingSave) {
      say(own('tooLarge'), 'error');
      return;
    }
    try {
      const handle = await window.showSaveFilePicker({ suggestedName: suggestedName(file, mode) });
      sink = new StreamSink(await handle.createWritable());
      stream = true;
    } catch (error) {
      return; // the user closed the dialog
    }
  }
  running = { mode, name: '', form: '' };
  const passphrase = new TextEncoder().encode(controls.passphrase.value);
  controls.progress.value = 0;
  say(text('Progress'), 'info');
  setState('busy');
  worker.postMessage({ op: 'run', mode, file, passphrase, algorithm: Number(controls.algorithm.value), stream },
    [passphrase.buffer]);
}

controls.encrypt.addEventListener('click', () => begin('encrypt'));
controls.decrypt.addEventListener('click', () => begin('decrypt'));
controls.cancel.addEventListener('click', () => {
  if (running) {
    worker.postMessage({ op: 'cancel' });
  }
});

// Enter in a pass-phrase field decrypts a .DPc file and encrypts any other, as in the window.
for (const field of [controls.passphrase, controls.confirm]) {
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      const file = currentFile();
      begin(carried || (file && /\.dpc$/i.test(file.name)) ? 'decrypt' : 'encrypt');
    }
  });
}
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && running) {
    worker.postMessage({ op: 'cancel' });
  }
});

const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  if (event.dataTransfer.files.length > 0) {
    controls.file.files = event.dataTransfer.files;
  }
});
document.getElementById('form').addEventListener('submit', (event) => event.preventDefault());

labelPage();
carriedMode();
setState('loading');
