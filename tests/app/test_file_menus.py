"""The file managers' and the launcher's entries: their files as the desktops read them, the
Nautilus extension with fake file objects, and each entry's Exec line run against the real window.

    test_file_menus.py SHARE_DIR [SEALWICK]

Without SEALWICK the window is not started (the entries' files only). Runs under /usr/bin/python3
with nothing of a desktop installed: the Nautilus extension gets a fake gi module.
"""

import configparser
import importlib.machinery
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

# Importing the extension leaves no compiled copy in the source tree.
sys.dont_write_bytecode = True

SHARE = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
SEALWICK = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None

ENCRYPTED_TYPE = "application/x-sealwick-encrypted"
PROGRAM_TYPES = {"application/x-executable", "application/x-ms-dos-executable", "application/x-msdownload"}
LANGUAGES = ("de", "es", "fr")
SERVICE_MENUS = ("kio/servicemenus/sealwick-encrypt.desktop", "kio/servicemenus/sealwick-decrypt.desktop")
NEMO_ACTIONS = ("nemo/actions/sealwick-encrypt.nemo_action", "nemo/actions/sealwick-decrypt.nemo_action")
EXEC = {"encrypt": "sealwick --encrypt -- %F", "decrypt": "sealwick --decrypt -- %F", "open": "sealwick -- %F"}


def read_key_file(path):
    # Desktop files are case-sensitive and hold [ ] in key names; no interpolation of %F.
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",), comment_prefixes=("#",))
    parser.optionxform = str
    with open(path, encoding="utf-8") as stream:
        parser.read_file(stream)
    return parser


def entries():
    """Every entry a desktop shows: (where, direction, its group of keys). The launcher's own entry
    ("Open with") leaves the direction to the files' names."""
    launcher = read_key_file(os.path.join(SHARE, "org.example.sealwick.desktop"))
    found = [("launcher", "open", launcher["Desktop Entry"])]
    for action in launcher["Desktop Entry"]["Actions"].rstrip(";").split(";"):
        found.append(("launcher " + action, action, launcher["Desktop Action " + action]))
    for name in SERVICE_MENUS:
        menu = read_key_file(os.path.join(SHARE, name))
        for action in menu["Desktop Entry"]["Actions"].rstrip(";").split(";"):
            found.append((name, action, menu["Desktop Action " + action]))
    for name in NEMO_ACTIONS:
        action = read_key_file(os.path.join(SHARE, name))["Nemo Action"]
        found.append((name, "encrypt" if "encrypt" in name else "decrypt", action))
    return found


def types_of(group, key):
    return set(filter(None, group[key].split(";")))


class EntryFiles(unittest.TestCase):
    def test_every_entry_runs_its_direction_and_is_translated(self):
        found = entries()
        self.assertEqual(len(found), 7)
        for where, direction, group in found:
            with self.subTest(where):
                self.assertEqual(group["Exec"], EXEC[direction])
                if direction == "open":
                    continue
                for language in LANGUAGES:
                    self.assertTrue(group.get("Name[%s]" % language), "no Name[%s]" % language)
                    self.assertNotEqual(group["Name[%s]" % language], group["Name"])

    def test_nemo_actions_offer_files_not_folders(self):
        encrypt, decrypt = (read_key_file(os.path.join(SHARE, name))["Nemo Action"] for name in NEMO_ACTIONS)
        for action in (encrypt, decrypt):
            self.assertEqual(action["Selection"], "notnone")
            self.assertEqual(action["Icon-Name"], "org.example.sealwick")
            # Nemo pastes the paths into the line and splits it as a shell would.
            self.assertEqual(action["Quote"], "double")
        self.assertEqual(types_of(encrypt, "Extensions"), {"nodirs"})
        self.assertEqual(types_of(decrypt, "Mimetypes"), {ENCRYPTED_TYPE} | PROGRAM_TYPES)

    def test_decrypt_is_offered_for_the_same_types_everywhere(self):
        encrypt, decrypt = (read_key_file(os.path.join(SHARE, name))["Desktop Entry"] for name in SERVICE_MENUS)
        self.assertEqual(types_of(encrypt, "MimeType"), {"application/octet-stream"})
        self.assertEqual(types_of(decrypt, "MimeType"), {ENCRYPTED_TYPE} | PROGRAM_TYPES)
        self.assertEqual(set(load_extension().DECRYPTABLE_TYPES), {ENCRYPTED_TYPE} | PROGRAM_TYPES)
        # The file type the .DPc files get is the one the entries name.
        with open(os.path.join(SHARE, "org.example.sealwick.xml"), encoding="utf-8") as stream:
            self.assertIn('type="%s"' % ENCRYPTED_TYPE, stream.read())


# The Nautilus extension, imported with fakes of the modules Nautilus gives it.
class FakeMenuItem:
    def __init__(self, **properties):
        self.properties = properties
        self.handlers = []

    def connect(self, signal, handler, *data):
        self.handlers.append((signal, handler, data))

    def activate(self):
        for signal, handler, data in self.handlers:
            if signal == "activate":
                handler(self, *data)


def load_extension():
    repository = types.ModuleType("gi.repository")
    repository.GObject = types.SimpleNamespace(GObject=type("GObject", (), {}))
    repository.Nautilus = types.SimpleNamespace(MenuProvider=type("MenuProvider", (), {}), MenuItem=FakeMenuItem)
    gi = types.ModuleType("gi")
    gi.repository = repository
    gi.require_version = lambda *args: None
    saved = {name: sys.modules.get(name) for name in ("gi", "gi.repository")}
    sys.modules.update({"gi": gi, "gi.repository": repository})
    try:
        path = os.path.join(SHARE, "nautilus-python", "extensions", "sealwick.py")
        loader = importlib.machinery.SourceFileLoader("sealwick_nautilus", path)
        module = types.ModuleType(loader.name)
        module.__file__ = path
        loader.exec_module(module)
        return module
    finally:
        for name, module_before in saved.items():
            if module_before is None:
                del sys.modules[name]
            else:
                sys.modules[name] = module_before


class FakeFile:
    """A Nautilus.FileInfo as far as the extension asks: a type knows the types it inherits."""

    INHERITS = {"application/x-sharedlib": {"application/x-executable"}}

    def __init__(self, path, kind="application/octet-stream", scheme="file", folder=False):
        self.path, self.kind, self.scheme, self.folder = path, kind, scheme, folder

    def get_uri_scheme(self):
        return self.scheme

    def is_directory(self):
        return self.folder

    def get_location(self):
        return types.SimpleNamespace(get_path=lambda: self.path)

    def get_name(self):
        return os.path.basename(self.path)

    def is_mime_type(self, kind):
        return kind == self.kind or kind in self.INHERITS.get(self.kind, set())


class NautilusExtension(unittest.TestCase):
    def setUp(self):
        self.extension = load_extension()
        self.started = []
        self.extension.subprocess = types.SimpleNamespace(
            Popen=lambda argv, **options: self.started.append((argv, options)), DEVNULL=subprocess.DEVNULL
        )
        os.environ["LANGUAGE"] = "en"

    def offered(self, files, nautilus_43=True):
        menu = self.extension.SealwickMenu()
        items = menu.get_file_items(files) if nautilus_43 else menu.get_file_items(object(), files)
        return {item.properties["label"]: item for item in items}

    def test_items_for_each_kind_of_selection(self):
        encrypt, decrypt = "Encrypt with SEALWICK", "Decrypt with SEALWICK"
        encrypted = FakeFile("/f/report.doc.DPc", ENCRYPTED_TYPE)
        unknown_type = FakeFile("/f/LOWER.dpc")  # before the type database learnt .DPc
        linux_program = FakeFile("/f/report.exe", "application/x-executable")
        windows_program = FakeFile("/f/report (2).exe", "application/x-ms-dos-executable")
        plain = FakeFile("/f/-x", "text/plain")
        cases = [
            ("an encrypted file", [encrypted], [encrypt, decrypt]),
            (".dpc of an unknown type", [unknown_type], [encrypt, decrypt]),
            ("a Linux program", [linux_program], [encrypt, decrypt]),
            ("a Windows program", [windows_program], [encrypt, decrypt]),
            ("a plain file", [plain], [encrypt]),
            ("encrypted and plain", [encrypted, plain], [encrypt]),
            ("a folder", [FakeFile("/f/sub", "inode/directory", folder=True)], []),
            ("a remote file", [FakeFile("/f/x.DPc", ENCRYPTED_TYPE, scheme="sftp")], []),
            ("nothing", [], []),
        ]
        for name, files, labels in cases:
            for nautilus_43 in (True, False):
                with self.subTest(name, nautilus_43=nautilus_43):
                    self.assertEqual(list(self.offered(files, nautilus_43)), labels)

    def test_each_item_runs_its_command_on_the_files(self):
        files = [FakeFile("/f/-x", ENCRYPTED_TYPE), FakeFile("/f/a b;$(rm).DPc", ENCRYPTED_TYPE)]
        for label, option in (("Encrypt with SEALWICK", "--encrypt"), ("Decrypt with SEALWICK", "--decrypt")):
            with self.subTest(label):
                self.started.clear()
                self.offered(files)[label].activate()
                self.assertEqual(len(self.started), 1)
                argv, options = self.started[0]
                self.assertEqual(argv, ["sealwick", option, "--", "/f/-x", "/f/a b;$(rm).DPc"])
                self.assertFalse(options.get("shell", False))

    def test_labels_follow_the_language(self):
        for language, label in (("de", "Mit SEALWICK entschlüsseln"), ("fr:en", "Déchiffrer avec SEALWICK")):
            with self.subTest(language):
                os.environ["LANGUAGE"] = language
                self.assertIn(label, self.offered([FakeFile("/f/x.DPc", ENCRYPTED_TYPE)]))


@unittest.skipUnless(SEALWICK, "no sealwick program given")
class ExecLinesOpenTheWindow(unittest.TestCase):
    """Each entry's Exec line, run as a desktop runs it, with two files named like options: -x, and
    one starting with -reverse, which Qt would take as its own option, with a space and quotes."""

    @classmethod
    def setUpClass(cls):
        if shutil.which("Xvfb") is None:
            raise unittest.SkipTest("Xvfb is missing")
        cls.scratch = tempfile.mkdtemp()
        # A private display: Xvfb names it on the descriptor once it takes connections.
        read_end, write_end = os.pipe()
        cls.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        with os.fdopen(read_end) as stream:
            number = stream.readline().strip()
        if not number:
            cls.xvfb.kill()
            cls.xvfb.wait()
            raise unittest.SkipTest("Xvfb did not start")
        cls.display = ":" + number
        # The folder of the program under test first, so "sealwick" in the Exec lines is that one.
        cls.bin = os.path.join(cls.scratch, "bin")
        os.mkdir(cls.bin)
        os.symlink(SEALWICK, os.path.join(cls.bin, "sealwick"))

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.scratch)

    def environment(self, state):
        keep = {name: os.environ[name] for name in ("PATH", "HOME") if name in os.environ}
        return dict(
            keep,
            PATH=self.bin + os.pathsep + keep.get("PATH", "/usr/bin:/bin"),
            DISPLAY=self.display,
            QT_QPA_PLATFORM="xcb",
            # Read only by a sanitizer build: the bus library's own leak is not the window's.
            LSAN_OPTIONS="suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp"),
            LANG="C.UTF-8",
            XDG_CONFIG_HOME=os.path.join(self.scratch, "config"),
            SEALWICK_TEST_STATE=state,
        )

    def test_queue_and_direction(self):
        for where, direction, group in entries():
            with self.subTest(where):
                folder = tempfile.mkdtemp(dir=self.scratch)
                names = ["-x", "-reverse my \"notes\""]
                for name in names:
                    with open(os.path.join(folder, name), "wb") as stream:
                        stream.write(b"x")
                # %F: every file, each one argument (the names relative to the folder, which
                # the window makes absolute). Nemo pastes them into the line, quoted as its
                # Quote key says, and splits that.
                if where.startswith("nemo/"):
                    quoted = " ".join('"%s"' % name.replace('"', '\\"') for name in names)
                    argv = shlex.split(group["Exec"].replace("%F", quoted))
                else:
                    argv = []
                    for word in shlex.split(group["Exec"]):
                        argv.extend(names if word == "%F" else [word])
                state = os.path.join(folder, "state")
                run = subprocess.run(
                    argv, cwd=folder, env=self.environment(state), capture_output=True, text=True, timeout=120
                )
                self.assertEqual(run.returncode, 0, run.stderr)
                with open(state, encoding="utf-8") as stream:
                    lines = stream.read().splitlines()
                # Neither name ends in .DPc: opened by name, they are proposed for encryption.
                self.assertEqual(lines[0], "encrypt" if direction == "open" else direction)
                self.assertEqual(lines[1], 'in "-x" "-reverse my "notes""')
                self.assertEqual([line for line in lines if line.startswith("file ")],
                                 ["file " + os.path.join(folder, name) for name in names])
                self.assertIn("desktop-file org.example.sealwick", lines)

    def test_one_direction_at_a_time(self):
        state = os.path.join(self.scratch, "never")
        run = subprocess.run(
            ["sealwick", "--encrypt", "--decrypt", "--", "-x"],
            cwd=self.scratch,
            env=self.environment(state),
            capture_output=True,
            text=True,
            timeout=120,
        )
        self.assertEqual(run.returncode, 2)
        self.assertIn("sealwick: --encrypt and --decrypt exclude each other", run.stderr)
        self.assertFalse(os.path.exists(state))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
