// The main window's handlers, driven through a view without a screen: the checks of Encrypt and
// Decrypt in their order, the output-name rules, the command line, the cipher list, the texts from
// Language.cfg, the results of a run and Make SFX.
#include "fake_view.h"
#include "language.h"
#include "main_logic.h"
#include "registry.h"
#include "secret_text.h"
#include "sfx_layout.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using sealwick::Box;
using sealwick::Caption;
using sealwick::MainLogic;
using sealwick::test::BoxKind;
using sealwick::test::FakeView;
using sealwick::test::ReadFile;
using sealwick::test::WriteFile;
using sealwick::test::WriteProgram;

// QTest::addColumn and QFETCH carry a row's values through Qt's meta-type system, so an enum used
// as a column type is declared to it here. The macro specialises a Qt template and has to stand at
// global scope, before the first use and outside the anonymous namespace below. A new enum column
// needs its own line; a QList of a declared type, as queueRuns uses for its answers, follows by
// itself.
Q_DECLARE_METATYPE(Box)
Q_DECLARE_METATYPE(BoxKind)
Q_DECLARE_METATYPE(sealwick::ReplaceAnswer)
Q_DECLARE_METATYPE(sealwick::Direction)

namespace {

// The cipher list as the user sees it, with each algorithm's key-size label value.
struct ListRow {
    const char* name;
    int keySize;
};
// Positions count here as well as names: tests below select by number, 1 for Blowfish and 7 for
// Twofish, and take 0, 2, 5 and 6 as ciphers without a stub. An entry put in the middle shifts
// those numbers, so the tests that set view.index directly have to change with it.
constexpr ListRow FixedList[] = {{"3DES", 192}, {"Blowfish", 448}, {"Cast256", 256}, {"Mars", 1248},
                                 {"RC6", 2048}, {"Rijndael", 256}, {"Serpent", 256}, {"Twofish", 256}};

// Reads the registry itself, not FixedList, so that cipherList can hold the window's list against
// both. The name is passed with its length because a view of characters need not end in a zero
// byte.
QStringList RegisteredNames()
{
    QStringList names;
    for (const sealwick::AlgorithmEntry& entry : sealwick::Algorithms()) {
        names.append(QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
    }
    return names;
}

// The bytes are the same at each call, so a test compares a decrypted file with a fresh call
// instead of keeping a copy of what it wrote.
QByteArray PlainContent()
{
    // Several chunks, so a cancelling callback is asked before the run ends.
    QByteArray content;
    // The letters a to z in a circle, 100000 bytes: byte 0 is 'a', byte 26 is 'a' again, and the
    // last one, 99999 with remainder 3, is 'd'. A chunk lost, doubled or moved during a run
    // therefore shows up in a comparison, as long as the shift is no multiple of 26.
    for (int i = 0; i < 100000; ++i) {
        content.append(static_cast<char>('a' + i % 26));
    }
    return content;
}

// One window's worth of logic over a fresh folder that holds the program's files (Language.cfg,
// the stubs) and the test's files: plain.txt, a symbolic link and a hard link to it.
class Fixture {
public:
    Fixture()
    {
        // The view passes box changes on to the logic this points to, which is how setting the in
        // box fills the out box. Tests that build a second MainLogic on the same view turn this
        // pointer to it and turn it back before that object ends.
        view.logic = &logic;
        sealwick::SetProgramFolder(dir.path());
        WriteFile(Path("@/plain.txt"), PlainContent());
        // On Unix QFile::link makes a symbolic link; the hard link needs the system call. Both
        // give plain.txt a second name, one that has to be followed and one that only the file's
        // identity on disk gives away, for the checks that in and out are not the same file.
        QFile::link(Path("@/plain.txt"), Path("@/link.txt"));
        if (::link(QFile::encodeName(Path("@/plain.txt")).constData(),
                   QFile::encodeName(Path("@/hard.txt")).constData()) != 0) {
            qFatal("the fixture's hard link could not be made");
        }
    }
    // A copy would hold a view whose logic pointer, and a logic whose view reference, still lead
    // to the first fixture. Handlers called on one would then change the other.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    // The program folder is state of the whole process, so it is reset for the next fixture. The
    // destructor's body runs before the members go, which means the setting is dropped while the
    // temporary folder still exists.
    ~Fixture() { sealwick::SetProgramFolder({}); }

    // "@" stands for the fixture's folder.
    [[nodiscard]] QString Path(QString text) const { return text.replace(QLatin1Char('@'), dir.path()); }

    // Call this before Start when a caption is to come from the file, since FormCreate fills the
    // captions. Message texts are read later, at their use, so a test may also rewrite the file
    // while the window is running, as cipherFoundTextFromLanguageFile does.
    void Language(const QByteArray& content) { WriteFile(Path("@/Language.cfg"), content); }

    void Start(const QStringList& arguments = {})
    {
        logic.FormCreate(arguments);
        // Messages of the start itself are dropped, so that CompareShown later sees just those of
        // the command under test. A test that wants the start's own messages calls FormCreate
        // directly, as badKeySizeTextIsReported and filesHandedOver do.
        view.shown.clear();
    }

    // The boxes in the order a user fills them: the in-file first, since it proposes an out-file.
    void Fill(const QString& pass, const QString& confirm, const QString& in, const QString& out)
    {
        // Setting the in box makes the logic propose an out name, which the next line then
        // overwrites with the one the test wants. In the other order the proposal for a plain name
        // would replace the test's out name.
        view.SetText(Box::CInFileBox, Path(in));
        view.SetText(Box::COutFileBox, Path(out));
        view.SetText(Box::CPassphraseBox, pass);
        view.SetText(Box::confirm, confirm);
    }

    // Sets the position alone and does not run the change handler, so the key-size label keeps its
    // former text until CAlgorithmCBxChange is called or the logic switches the cipher. The list
    // is filled by FormCreate, so Start has to come first; a name that is not in the list gives
    // -1.
    void Select(const QString& name) { view.index = static_cast<int>(view.algorithms.indexOf(name)); }

    // A stand-in for a stub beside the program: of its length, which is all a builder checks.
    void WriteStub(const sealwick::SfxStub& stub)
    {
        WriteFile(Path("@/") + QString::fromLatin1(stub.fileName.data(), static_cast<qsizetype>(stub.fileName.size())),
                  QByteArray(static_cast<qsizetype>(stub.stubLength), 'S'));
    }

    // Encrypts past the window, straight through EncryptFile with the cipher at the view's current
    // position: no question is asked, no message shown and no box changed. Select therefore has to
    // be called before it, not after. A failed check here ends only this helper; the test is
    // marked as failed but runs on in its caller.
    void Encrypted(const QString& plain, const QString& encrypted, const std::string& pass = "pw")
    {
        sealwick::BlockCipher* cipher = logic.CipherAt(view.index);
        QVERIFY(cipher != nullptr);
        QCOMPARE(sealwick::EncryptFile(QFile::encodeName(plain).toStdString(),
                                       QFile::encodeName(encrypted).toStdString(), pass, *cipher,
                                       sealwick::OutputRules{}),
                 sealwick::FileCryptResult::frDone);
    }

    // plain.txt encrypted with one cipher under "pw", another selected, and Decrypt clicked.
    void DecryptWithOther(const QString& made, const QString& selected, const QString& pass = QStringLiteral("pw"))
    {
        // The order of the two Select calls matters: Encrypted takes the cipher from the view's
        // position, so the maker is selected for the encryption and the other one afterwards for
        // the decryption. A pass other than the default "pw" gives the case of a pass phrase that
        // does not open the file.
        Select(made);
        Encrypted(Path("@/plain.txt"), Path("@/enc.DPc"));
        Select(selected);
        Fill(pass, pass, "@/enc.DPc", "@/out.txt");
        logic.CDecryptBtnClick();
    }

    // The order of these three members is needed: logic is built on a reference to view, so view
    // has to exist before it. On the way out logic goes first, then view, and the folder is
    // removed last, after whatever might still use its files.
    QTemporaryDir dir;
    FakeView view;
    MainLogic logic{view};
};

// No weak-pass-phrase question comes before the ones a test looks at.
const QString StrongPass = QStringLiteral("vX7#qLw9!pT2@zR4$kM8");

// Demands exactly one message, so an extra box fails the test as much as a wrong text. The size is
// checked first because QCOMPARE returns on a mismatch, and front() of an empty vector would be
// undefined.
void CompareShown(const FakeView& view, BoxKind kind, const QString& text)
{
    QCOMPARE(view.shown.size(), size_t{1});
    QCOMPARE(view.shown.front().kind, kind);
    QCOMPARE(view.shown.front().text, text);
}

} // namespace

// Qt Test runs the private slots one by one. A slot whose name ends in _data fills a table, and
// the slot of the same name without the ending is run once for each of its rows, fetching the
// columns by name. Most tests build a Fixture of their own, so a row starts from a fresh folder
// and window and leaves nothing to the next but process-wide state.
class TestMainLogic : public QObject {
    Q_OBJECT

private slots:
    // Several tests move the current folder into a fixture's folder, and Make SFX moves it too. A
    // Fixture is a local of its test and its folder is gone by the time cleanup runs, so without
    // the return to startFolder the next test would begin in a removed folder. Qt runs this pair
    // around each data row, also after a failed check.
    void init() { startFolder = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startFolder); }

    // Encrypt and Decrypt share one body and most of the table; the flag picks the command and the
    // rows in which their checks differ. Four slots are needed because Qt pairs a table with its
    // test by the name alone.
    void encryptChecks_data() { CheckRows(true); }
    void encryptChecks() { RunCheck(true); }
    void decryptChecks_data() { CheckRows(false); }
    void decryptChecks() { RunCheck(false); }

    void fileResults_data()
    {
        // QFETCH asks for these columns by name and exact type, so a renamed or retyped column has
        // to be changed in fileResults as well. The values of a row are streamed in the order in
        // which the columns are added here.
        QTest::addColumn<bool>("decrypt");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<BoxKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("outWritten");

        // The lambda fixes the type of each value before it is streamed. Qt Test compares a
        // value's type with that of its column when the test runs, so a swapped or mistyped
        // argument is better caught here by the compiler.
        const auto row = [](const char* name, bool decrypt, const char* in, const char* out, const char* pass,
                            bool cancel, BoxKind kind, const QString& message, bool outWritten) {
            QTest::newRow(name) << decrypt << QString::fromLatin1(in) << QString::fromLatin1(out)
                                << QString::fromLatin1(pass) << cancel << kind << message << outWritten;
        };
        const auto info = BoxKind::Information;
        const auto plain = BoxKind::Plain;
        const QString cancelled = QString::fromLatin1(sealwick::texts::Cancelled.defaultText);
        const QString notEncrypted = QString::fromLatin1(sealwick::texts::NotEncrypted.defaultText);
        row("encrypt", false, "@/plain.txt", "@/out.DPc", "pw", false, info, "File encrypted", true);
        row("encrypt, no in file", false, "@/missing.txt", "@/out.DPc", "pw", false, info, "Unable to open the in file",
            false);
        row("encrypt, out folder missing", false, "@/plain.txt", "@/none/out.DPc", "pw", false, info,
            "Unable to open then out file", false);
        // A cancelled run ends in a plain box and leaves no file at the out name, not even a part
        // of one; the last row asks the same of Decrypt.
        row("encrypt, cancelled", false, "@/plain.txt", "@/out.DPc", "pw", true, plain, cancelled, false);
        row("decrypt", true, "@/enc.DPc", "@/out.txt", "pw", false, info, "File decrypted", true);
        // "PW" against "pw": pass phrases differ by letter case. Decrypt tries the other ciphers
        // when the selected one does not open the file, so this message also means that none of
        // them did.
        row("decrypt, wrong pass phrase", true, "@/enc.DPc", "@/out.txt", "PW", false, info, "Incorrect passphrase",
            false);
        row("decrypt, no in file", true, "@/missing.DPc", "@/out.txt", "pw", false, info, "Unable to open the in file",
            false);
        row("decrypt, shorter than a check block", true, "@/short.DPc", "@/out.txt", "pw", false, plain, notEncrypted,
            false);
        row("decrypt, cancelled", true, "@/enc.DPc", "@/out.txt", "pw", true, plain, cancelled, false);
    }
    void fileResults()
    {
        QFETCH(bool, decrypt);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QString, pass);
        QFETCH(bool, cancel);
        QFETCH(BoxKind, kind);
        QFETCH(QString, message);
        QFETCH(bool, outWritten);

        Fixture f;
        f.Start();
        f.Encrypted(f.Path("@/plain.txt"), f.Path("@/enc.DPc"));
        // Ten bytes are fewer than the 32 an encryption adds to its content, as queueRuns
        // measures, so this cannot be an encrypted file whatever the pass phrase. The user is told
        // that, and not that the pass phrase is wrong.
        WriteFile(f.Path("@/short.DPc"), QByteArray(10, 'x'));
        f.Fill(pass, pass, in, out);
        // With continueRun false the run's callback asks to stop. PlainContent is long enough for
        // the callback to be reached before the end of the file.
        f.view.continueRun = !cancel;
        if (decrypt) {
            f.logic.CDecryptBtnClick();
        } else {
            f.logic.CEncryptBtnClick();
        }

        CompareShown(f.view, kind, message);
        // Looked at after failures too: a missing input, a wrong pass phrase or a cancel must not
        // leave a file at the out name.
        QCOMPARE(QFileInfo::exists(f.Path(out)), outWritten);
        if (decrypt && outWritten) {
            QCOMPARE(ReadFile(f.Path(out)), PlainContent());
        }
        // Only a successful encryption offers Make SFX.
        QCOMPARE(f.view.makeSfxEnabled, !decrypt && outWritten);
    }

    // Decrypt opens a file whatever cipher is selected, selects the one it was made with and says so.
    void decryptFindsTheCipher_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("selected");
        const QStringList names = RegisteredNames();
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Pairs each cipher with the next one in the list, the last with the first: of eight
            // names, Twofish at 7 gets (7 + 1) % 8 = 0, which is 3DES. So each cipher is once the
            // one to be found and once the wrong one selected.
            const QString& other = names.at((i + 1) % names.size());
            QTest::newRow(qPrintable(names.at(i))) << names.at(i) << other;
        }
        QTest::newRow("selected already") << QStringLiteral("Twofish") << QStringLiteral("Twofish");
    }
    void decryptFindsTheCipher()
    {
        QFETCH(QString, made);
        QFETCH(QString, selected);
        Fixture f;
        f.Start();
        f.DecryptWithOther(made, selected);

        std::vector<QString> texts;
        for (const auto& box : f.view.shown) {
            QCOMPARE(box.kind, BoxKind::Information);
            texts.push_back(box.text);
        }
        std::vector<QString> expected;
        if (made != selected) {
            // The notice about the cipher comes before the result, and only when the selection had
            // to change. For the row that has Twofish twice, "File decrypted" is the single
            // message.
            expected.push_back(
                QStringLiteral("The file was encrypted with %1. This cipher is now selected.").arg(made));
        }
        expected.push_back(QStringLiteral("File decrypted"));
        QCOMPARE(texts, expected);
        QCOMPARE(f.view.AlgorithmText(), made);
        for (const ListRow& row : FixedList) {
            // The label is looked at only when Decrypt had to switch, since Select leaves it
            // untouched. A file made with Mars, for instance, has to bring up "1248 Bit Key size".
            if (made == QLatin1String(row.name) && made != selected) {
                QCOMPARE(f.view.captions[Caption::Key_size], QStringLiteral("%1 Bit Key size").arg(row.keySize));
            }
        }
        QCOMPARE(ReadFile(f.Path("@/out.txt")), PlainContent());
    }

    void decryptNoCipherMatches()
    {
        Fixture f;
        f.Start();
        // "pW" opens the file with no cipher at all. The search then has to leave the user's
        // choice where it was, on Blowfish, and write nothing, instead of stopping at the last
        // cipher it tried.
        f.DecryptWithOther(QStringLiteral("RC6"), QStringLiteral("Blowfish"), QStringLiteral("pW"));
        CompareShown(f.view, BoxKind::Information, QStringLiteral("Incorrect passphrase"));
        QCOMPARE(f.view.AlgorithmText(), QStringLiteral("Blowfish"));
        QVERIFY(!QFileInfo::exists(f.Path("@/out.txt")));
    }

    // A file made on an older Windows system, where "Kennwört" was hashed as Windows-1252 bytes.
    void decryptWindows1252File()
    {
        Fixture f;
        f.Start();
        QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/kennwoert_1252.txt.DPc"), f.Path("@/k.DPc")));
        // The two escapes are the UTF-8 bytes of the letter o with two dots. In Windows-1252 the
        // same letter is the single byte F6, so the pass phrase has different bytes in the two
        // encodings and therefore a different key. The file opens only if Decrypt also tries the
        // older encoding of what was typed.
        const QString word = QString::fromUtf8("Kennw\xC3\xB6rt");
        f.Fill(word, word, "@/k.DPc", "@/k.txt");
        f.logic.CDecryptBtnClick();
        // Two messages: the window starts with Blowfish selected and the file needs Twofish, so
        // the notice about the cipher precedes the result.
        QCOMPARE(f.view.shown.size(), size_t{2});
        QCOMPARE(f.view.shown.back().text, QStringLiteral("File decrypted"));
        QCOMPARE(f.view.AlgorithmText(), QStringLiteral("Twofish"));
        QCOMPARE(ReadFile(f.Path("@/k.txt")), ReadFile(QStringLiteral(TEST_DATA_DIR "/kennwoert_1252.txt")));
    }

    // A self-extracting program given to Decrypt restores the file it carries under the carried name
    // beside it, with the stub's cipher selected; a name field that leads elsewhere is not taken, and
    // is said to be the cause, not the pass phrase.
    void decryptSelfExtractingProgram()
    {
        Fixture f;
        f.Start();
        f.Select(QStringLiteral("Twofish"));
        f.Encrypted(f.Path("@/plain.txt"), f.Path("@/enc.DPc"));
        // Both programs carry the same bytes. What differs is the name in their name field, so
        // whatever differs in the outcome comes from that name.
        const QByteArray payload = ReadFile(f.Path("@/enc.DPc"));
        WriteProgram(f.Path("@/report.exe"), sealwick::FormatTwofishStubLength, "report.doc.dpa", payload);
        WriteProgram(f.Path("@/evil.exe"), sealwick::FormatTwofishStubLength, "../evil.doc.dpa", payload);
        f.Select(QStringLiteral("Blowfish"));

        // An out box that holds the program's name with .DPc added counts as a proposal and not as
        // the user's wish, and Decrypt then turns to the carried name. The last part of this test
        // fills the box by the same call with another name, and there the text is taken as it
        // stands.
        f.Fill("pw", "pw", "@/evil.exe", "@/evil.exe.DPc");
        f.logic.CDecryptBtnClick();
        // The last message is compared, not the only one, because a notice about the cipher may
        // come before it: Blowfish is selected while the payload was made with Twofish.
        QCOMPARE(f.view.shown.back().text,
                 QStringLiteral("The program carries a file name that cannot be restored safely (a control character, "
                                "or a name that leads out of its folder). Type an out file name."));
        // The carried "../evil.doc.dpa" without its .dpa would land in the folder above the
        // fixture's, so that is where the test looks for a file that must not be there.
        QVERIFY(!QFileInfo::exists(f.Path("@/../evil.doc")));

        // The good program with a wrong pass phrase has to get the other message. Together with
        // the case above this shows that the two causes are kept apart.
        f.Fill("wrong", "wrong", "@/report.exe", "@/report.exe.DPc");
        f.logic.CDecryptBtnClick();
        QCOMPARE(f.view.shown.back().text, QStringLiteral("Incorrect passphrase"));
        QVERIFY(!QFileInfo::exists(f.Path("@/report.doc")));

        f.Fill("pw", "pw", "@/report.exe", "@/report.exe.DPc");
        f.logic.CDecryptBtnClick();
        QCOMPARE(f.view.shown.back().text, QStringLiteral("File decrypted"));
        // The out box now holds the name that was really written, in place of the proposed
        // "report.exe.DPc".
        QCOMPARE(f.view.Text(Box::COutFileBox), f.Path("@/report.doc"));
        QCOMPARE(f.view.AlgorithmText(), QStringLiteral("Twofish"));
        QCOMPARE(ReadFile(f.Path("@/report.doc")), PlainContent());

        // An out file the user named is taken as it is.
        f.Fill("pw", "pw", "@/report.exe", "@/mine.txt");
        f.logic.CDecryptBtnClick();
        QCOMPARE(ReadFile(f.Path("@/mine.txt")), PlainContent());
    }

    // A program is known by its layout, not its name: whatever it is called, choosing it proposes
    // its name with .DPc in the out box, as for any file, and Decrypt restores the carried file under
    // the carried name. A plain file that is no program and lacks .DPc is still told the pass phrase
    // does not open it, and nothing is written.
    void decryptProgramWhateverItsName_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QByteArray>("carried"); // the name field's PayloadName; empty: not a program
        QTest::addColumn<QString>("restored");
        QTest::newRow("Linux program") << "@/report.run" << QByteArray("report.doc.dpa") << "@/report.doc";
        QTest::newRow("Windows program") << "@/report.exe" << QByteArray("report.doc.dpa") << "@/report.doc";
        QTest::newRow("no extension") << "@/report" << QByteArray("report.doc.dpa") << "@/report.doc";
        // The carried name keeps its letter case and its space; only the .dpa at its end is
        // removed.
        QTest::newRow("odd letter case") << "@/Report.RuN" << QByteArray("Mixed Case.TXT.dpa") << "@/Mixed Case.TXT";
        QTest::newRow("a plain file") << "@/notes.txt" << QByteArray() << QString();
    }
    void decryptProgramWhateverItsName()
    {
        QFETCH(QString, in);
        QFETCH(QByteArray, carried);
        QFETCH(QString, restored);

        Fixture f;
        f.Start();
        f.Select(QStringLiteral("Blowfish"));
        f.Encrypted(f.Path("@/plain.txt"), f.Path("@/enc.DPc"));
        if (carried.isEmpty()) {
            WriteFile(f.Path(in), PlainContent());
        } else {
            // The length given here is that of the Blowfish stub, while Twofish is selected below,
            // so a program is also a case in which Decrypt has to switch the cipher by itself.
            WriteProgram(f.Path(in), sealwick::FormatBlowfishStubLength, carried, ReadFile(f.Path("@/enc.DPc")));
        }
        f.Select(QStringLiteral("Twofish"));
        // Taken after the input files are written and before the click. When nothing may be
        // restored, the comparison of the two lists finds a new file under whatever name it was
        // given.
        const QStringList before = QDir(f.dir.path()).entryList(QDir::Files);

        f.view.SetText(Box::CInFileBox, f.Path(in));
        // The proposal goes by the name alone and adds .DPc even to a program. That the file is
        // one comes out only at the click, which is why Decrypt has to recognise this very
        // proposal and replace it.
        QCOMPARE(f.view.Text(Box::COutFileBox), f.Path(in) + QStringLiteral(".DPc"));
        f.view.SetText(Box::CPassphraseBox, QStringLiteral("pw"));
        f.view.SetText(Box::confirm, QStringLiteral("pw"));
        f.logic.CDecryptBtnClick();

        if (restored.isEmpty()) {
            CompareShown(f.view, BoxKind::Information, QStringLiteral("Incorrect passphrase"));
            QCOMPARE(f.view.Text(Box::COutFileBox), f.Path(in) + QStringLiteral(".DPc"));
            QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), before);
            return;
        }
        QCOMPARE(f.view.shown.back().text, QStringLiteral("File decrypted"));
        QCOMPARE(f.view.Text(Box::COutFileBox), f.Path(restored));
        QCOMPARE(f.view.AlgorithmText(), QStringLiteral("Blowfish"));
        QCOMPARE(ReadFile(f.Path(restored)), PlainContent());
    }

    // The carried name was chosen by the program's maker: a link there is replaced itself, after the
    // question, and the file it points to is never written.
    void decryptedProgramReplacesALinkAtTheCarriedName()
    {
        Fixture f;
        f.Start();
        f.Select(QStringLiteral("Blowfish"));
        f.Encrypted(f.Path("@/plain.txt"), f.Path("@/enc.DPc"));
        WriteProgram(f.Path("@/report.exe"), sealwick::FormatBlowfishStubLength, "notes.dpa",
                     ReadFile(f.Path("@/enc.DPc")));
        const QByteArray victim("mine");
        WriteFile(f.Path("@/victim"), victim);
        // "notes" is what the carried "notes.dpa" becomes, and here it is a link to a file of the
        // user's. Opening it for writing in the ordinary way would follow the link and overwrite
        // victim.
        QVERIFY(QFile::link(f.Path("@/victim"), f.Path("@/notes")));

        f.view.confirmAnswer = false;
        f.Fill("pw", "pw", "@/report.exe", "@/report.exe.DPc");
        f.logic.CDecryptBtnClick();
        QCOMPARE(f.view.questions.size(), size_t{1});
        // The question names the link, not its target, because the link is the entry that would be
        // replaced.
        QCOMPARE(f.view.questions.back(), QStringLiteral("\"%1\" already exists. Replace it?").arg(f.Path("@/notes")));
        QVERIFY(QFileInfo(f.Path("@/notes")).isSymLink());

        f.view.confirmAnswer = true;
        // The boxes are filled again so that the second run starts from the proposed out name as
        // the first did, whatever the first one left in the out box.
        f.Fill("pw", "pw", "@/report.exe", "@/report.exe.DPc");
        f.logic.CDecryptBtnClick();
        QCOMPARE(f.view.shown.back().text, QStringLiteral("File decrypted"));
        QCOMPARE(ReadFile(f.Path("@/victim")), victim);
        // After a Yes the entry is a plain file with the decrypted text and victim has kept its
        // bytes, so the link itself was replaced and not written through.
        QVERIFY(!QFileInfo(f.Path("@/notes")).isSymLink());
        QCOMPARE(ReadFile(f.Path("@/notes")), PlainContent());
    }

    void cipherFoundTextFromLanguageFile()
    {
        Fixture f;
        f.Language("[Message]\nCipher_Found=Gefunden: %s\n");
        f.Start();
        f.DecryptWithOther(QStringLiteral("Mars"), QStringLiteral("Serpent"));
        QCOMPARE(f.view.shown.front().text, QStringLiteral("Gefunden: Mars"));

        // A text that does not fit is reported, and the file is decrypted all the same.
        f.Language("[Message]\nCipher_Found=Gefunden: %d\n");
        f.view.shown.clear();
        // The first decryption left Mars selected. Without going back to Serpent no cipher would
        // change, and the text under test would not be needed at all.
        f.Select(QStringLiteral("Serpent"));
        // An out file left from the first run would bring up the question about replacing it.
        QVERIFY(QFile::remove(f.Path("@/out.txt")));
        f.logic.CDecryptBtnClick();
        // The unusable text costs only its own message: an Error box stands where the notice would
        // have been, and the decryption goes on to its result. The file was rewritten after Start,
        // so the text is read when it is used.
        QCOMPARE(f.view.shown.size(), size_t{2});
        QCOMPARE(f.view.shown.front().kind, BoxKind::Error);
        QCOMPARE(f.view.shown.back().text, QStringLiteral("File decrypted"));
    }

    void strengthBar()
    {
        Fixture f;
        f.Start();
        QCOMPARE(f.view.strengthText, QString());
        f.view.SetText(Box::CPassphraseBox, QStringLiteral("password"));
        QCOMPARE(f.view.strengthText, QStringLiteral("cracked instantly on a graphics card"));
        QVERIFY(f.view.strengthWeak);
        const int weakPercent = f.view.strengthPercent;
        f.view.SetText(Box::CPassphraseBox, QStringLiteral("Quartz lantern 91 velvet orbit"));
        QCOMPARE(f.view.strengthText, QStringLiteral("cracked in centuries on a graphics card"));
        QVERIFY(!f.view.strengthWeak);
        // The two percentages are compared with each other, not with fixed numbers, so the scale
        // of the bar may change without touching this test. What is fixed is the order, and the 0
        // for an empty box.
        QVERIFY(f.view.strengthPercent > weakPercent);
        f.view.SetText(Box::CPassphraseBox, QString());
        QCOMPARE(f.view.strengthText, QString());
        QCOMPARE(f.view.strengthPercent, 0);
    }

    // A weak pass phrase is used only when the user says Yes; a strong one is not asked about.
    void weakPassphraseNeedsConfirmation_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("weak, No") << QStringLiteral("window pass") << false << true << false;
        QTest::newRow("weak, Yes") << QStringLiteral("window pass") << true << true << true;
        // The answer in the strong row is No on purpose: if the question were asked after all, it
        // would stop the encryption and the row would fail twice, by the question and by the
        // missing file.
        QTest::newRow("strong") << QStringLiteral("correct horse battery staple") << false << false << true;
    }
    void weakPassphraseNeedsConfirmation()
    {
        QFETCH(QString, pass);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, encrypted);
        Fixture f;
        f.Start();
        f.Fill(pass, pass, "@/plain.txt", "@/out.DPc");
        f.view.confirmAnswer = answer;
        f.logic.CEncryptBtnClick();
        if (asked) {
            QCOMPARE(f.view.questions,
                     std::vector<QString>{QStringLiteral("This pass phrase would be cracked instantly on a graphics "
                                                         "card. Encrypt with it anyway?")});
        } else {
            QVERIFY(f.view.questions.empty());
        }
        QCOMPARE(QFileInfo::exists(f.Path("@/out.DPc")), encrypted);
        // After a No the command ends without any message, since the user knows why; after a Yes
        // the result is shown as usual.
        QCOMPARE(f.view.shown.empty(), !encrypted);
        QCOMPARE(f.view.makeSfxEnabled, encrypted);
    }

    void exceptionEndsOnlyTheCommand()
    {
        Fixture f;
        f.Start();
        f.Fill("pw", "pw", "@/plain.txt", "@/out.DPc");
        // Makes the run end in an exception with this text. RunCommand has to turn it into an
        // Error box and return, where a bare call of the handler would let the exception out into
        // the test.
        f.view.failRunWith = "write failed: disk full";
        f.logic.RunCommand([&f] { f.logic.CEncryptBtnClick(); });
        CompareShown(f.view, BoxKind::Error, QStringLiteral("write failed: disk full"));
        QVERIFY(!f.view.makeSfxEnabled);

        f.view.shown.clear();
        // The same window goes on after the error: with the failure removed, the same command on
        // the same boxes succeeds, so nothing of the failed run may be left in the logic's state.
        f.view.failRunWith.reset();
        f.logic.RunCommand([&f] { f.logic.CEncryptBtnClick(); });
        CompareShown(f.view, BoxKind::Information, QStringLiteral("File encrypted"));
    }

    void cipherList()
    {
        Fixture f;
        f.Start();
        QCOMPARE(f.view.algorithms, RegisteredNames());
        // All eight, in the fixed order Make SFX relies on.
        QStringList expected;
        for (const ListRow& row : FixedList) {
            expected.append(QLatin1String(row.name));
        }
        QCOMPARE(f.view.algorithms, expected);
        // The window starts with Blowfish, and its label already fits, without a change by the
        // user. Tests that call Start and no Select rely on this position.
        QCOMPARE(f.view.index, 1);
        QCOMPARE(f.view.captions[Caption::Key_size], QStringLiteral("448 Bit Key size"));
        for (int i = 0; i < f.view.algorithms.size(); ++i) {
            // The list's positions and CipherAt have to agree: a shift between them would encrypt
            // with another cipher than the one the user sees. For that reason the name the cipher
            // itself reports is compared with the shown one.
            QVERIFY(f.logic.CipherAt(i) != nullptr);
            const std::string_view algorithm = f.logic.CipherAt(i)->Algorithm();
            QCOMPARE(QString::fromUtf8(algorithm.data(), static_cast<qsizetype>(algorithm.size())),
                     f.view.algorithms.at(i));
        }
    }

    void keySizeLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        for (const ListRow& row : FixedList) {
            QTest::newRow(row.name) << QString::fromLatin1(row.name)
                                    << QStringLiteral("%1 Bit Key size").arg(row.keySize);
        }
    }
    void keySizeLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        Fixture f;
        f.Start();
        QVERIFY2(f.view.algorithms.contains(name), qPrintable(name + QStringLiteral(" is not in the list")));
        f.Select(name);
        // Called by hand because Select only moves the position; in the window the user's choice
        // in the list leads here.
        f.logic.CAlgorithmCBxChange();
        QCOMPARE(f.view.captions[Caption::Key_size], label);
        QVERIFY(f.view.shown.empty());
    }

    // The keys in this table are written in mixed letter case, such as "IN_FILE" and "make_sfx",
    // and the test's section name is in small letters. Finding them all means that neither
    // sections nor keys depend on case. The built-in text applies when there is no Language.cfg.
    void captions_data()
    {
        QTest::addColumn<Caption>("control");
        QTest::addColumn<QString>("key"); // as a file might spell it
        QTest::addColumn<QString>("builtIn");
        const auto row = [](const char* name, Caption control, const char* key, const char* builtIn) {
            QTest::newRow(name) << control << QString::fromLatin1(key) << QString::fromLatin1(builtIn);
        };
        row("Button1", Caption::Button1, "make_sfx", "&Make Sfx");
        row("CInFileLbl", Caption::CInFileLbl, "IN_FILE", "&In_File");
        row("COutFileLbl", Caption::COutFileLbl, "Out_File", "&Out_File");
        row("CAlgorithmLbl", Caption::CAlgorithmLbl, "algorithm", "&Algorithm");
        row("CPassphraseLbl", Caption::CPassphraseLbl, "Password", "&Password");
        row("CConfirm", Caption::CConfirm, "Confirm", "Co&nfirm");
        row("INFO", Caption::INFO, "Info", "In&fo");
        row("close", Caption::close, "close", "&Close");
        row("Encrypt", Caption::Encrypt, "Encrypt", "&Encrypt");
        row("Decrypt", Caption::Decrypt, "Decrypt", "&Decrypt");
        row("CryptGrp", Caption::CryptGrp, "Enc_Dec", "Encrypt / Decrypt");
    }
    void captions()
    {
        QFETCH(Caption, control);
        QFETCH(QString, key);
        QFETCH(QString, builtIn);
        {
            // The inner scope ends the first window, and with it the program-folder setting,
            // before the second fixture puts its own folder and Language.cfg in place.
            Fixture f;
            f.Start();
            QCOMPARE(f.view.captions[control], builtIn);
        }
        Fixture f;
        // For "make_sfx" the file holds "make_sfx=&Replaced make_sfx". The value has to reach the
        // caption unchanged, with the ampersand that marks the access key and with the letter case
        // of the file.
        f.Language("[program]\n" + key.toLatin1() + "=&Replaced " + key.toLatin1() + "\n");
        f.Start();
        QCOMPARE(f.view.captions[control], QStringLiteral("&Replaced ") + key);
    }

    // One key, file_encrypt, replaces two built-in texts: the result of Encrypt and that of Make
    // SFX, which differ when there is no language file. The test goes through both commands in
    // turn, and the second one consumes the file that the first one made.
    void fileEncryptTextServesBothSuccesses()
    {
        Fixture f;
        f.Language("[Message]\nfile_encrypt=Done!\n");
        WriteFile(f.Path("@/blowfish.bin"),
                  QByteArray(static_cast<qsizetype>(sealwick::BlowfishStub().stubLength), 'S'));
        f.Start();
        f.Fill("pw", "pw", "@/plain.txt", "@/plain.txt.DPc");
        f.logic.CEncryptBtnClick();
        CompareShown(f.view, BoxKind::Information, QStringLiteral("Done!"));
        f.view.shown.clear();
        f.view.index = 1;
        f.logic.Button1Click();
        CompareShown(f.view, BoxKind::Information, QStringLiteral("Done!"));
    }

    // The choice beside Make SFX picks the stub of the system, for either cipher, and the program's
    // name: ".run" for Linux, ".exe" for Windows.
    void makeSfxCopiesTheStubOfTheChosenSystem()
    {
        struct Row {
            int index;
            sealwick::SfxSystem system;
            const char* stubName;
            const char* program;
        };
        // The position gives the cipher, 1 for Blowfish and 7 for Twofish, and the system gives
        // the stub and the program's extension. The two Windows stubs are themselves stored under
        // names ending in ".exe.bin".
        const Row rows[] = {{1, sealwick::SfxSystem::ssLinux, "blowfish.bin", "@/plain.run"},
                            {1, sealwick::SfxSystem::ssWindows, "blowfish.exe.bin", "@/plain.exe"},
                            {7, sealwick::SfxSystem::ssLinux, "twofish.bin", "@/plain.run"},
                            {7, sealwick::SfxSystem::ssWindows, "twofish.exe.bin", "@/plain.exe"}};
        for (const Row& row : rows) {
            Fixture f;
            // Every stub is there: its length tells the system, its filling the cipher.
            for (const Row& other : rows) {
                const sealwick::SfxStub& stub = sealwick::SfxStubFor(other.index == 7, other.system);
                // The filling is the first letter of the stub's file name, 'b' or 't'. If the
                // wrong cipher's stub were copied, the comparison of the program's first part
                // below would show it.
                WriteFile(f.Path(QStringLiteral("@/") + QLatin1String(other.stubName)),
                          QByteArray(static_cast<qsizetype>(stub.stubLength), other.stubName[0]));
            }
            f.view.sfxSystem = row.system;
            f.Start();
            f.view.index = row.index;
            f.Fill("pw", "pw", "@/plain.txt", "@/plain.txt.DPc");
            f.logic.CEncryptBtnClick();
            // Read before the click, because a successful Make SFX removes the encrypted file.
            const QByteArray encrypted = ReadFile(f.Path("@/plain.txt.DPc"));
            f.logic.Button1Click();

            const uint64_t stubLength = sealwick::SfxStubFor(row.index == 7, row.system).stubLength;
            const QByteArray program = ReadFile(f.Path(QLatin1String(row.program)));
            // A program is the stub, then the name field of fixed size, then the encrypted file
            // byte for byte. The checks below compare the first and the last part; the field
            // between them enters only through its length.
            QCOMPARE(program.size(),
                     static_cast<qsizetype>(stubLength + sealwick::SfxNameFieldBytes) + encrypted.size());
            QCOMPARE(program.left(static_cast<qsizetype>(stubLength)),
                     QByteArray(static_cast<qsizetype>(stubLength), row.stubName[0]));
            QCOMPARE(program.right(encrypted.size()), encrypted);
        }
    }

    // A file's Linux and Windows programs have names of their own: the second one is built beside the
    // first, not refused because the name exists.
    void makeSfxForBothSystemsOfOneFile()
    {
        Fixture f;
        for (const sealwick::SfxSystem system : {sealwick::SfxSystem::ssLinux, sealwick::SfxSystem::ssWindows}) {
            // The first argument asks for the Twofish stub, so false gives the Blowfish one, which
            // fits position 1 selected below.
            f.WriteStub(sealwick::SfxStubFor(false, system));
        }
        f.Start();
        f.view.index = 1;
        QByteArray linuxProgram;
        for (const sealwick::SfxSystem system : {sealwick::SfxSystem::ssLinux, sealwick::SfxSystem::ssWindows}) {
            // Make SFX consumes the encrypted file: the second program needs it encrypted again.
            f.Fill("pw", "pw", "@/plain.txt", "@/plain.txt.DPc");
            f.logic.CEncryptBtnClick();
            const QByteArray encrypted = ReadFile(f.Path("@/plain.txt.DPc"));
            // Drops the "File encrypted" of the step before, so that the single message looked at
            // is that of Make SFX.
            f.view.shown.clear();
            f.view.sfxSystem = system;
            f.logic.Button1Click();
            CompareShown(f.view, BoxKind::Information, QStringLiteral("File encrypted sucessfully"));
            const QByteArray program =
                ReadFile(f.Path(system == sealwick::SfxSystem::ssLinux ? "@/plain.run" : "@/plain.exe"));
            QCOMPARE(program.size(), static_cast<qsizetype>(sealwick::SfxStubFor(false, system).stubLength +
                                                            sealwick::SfxNameFieldBytes) +
                                         encrypted.size());
            if (system == sealwick::SfxSystem::ssLinux) {
                linuxProgram = program;
            }
        }
        // The Linux program is read once more after the Windows one was built: the second build
        // must not have touched the first.
        QCOMPARE(ReadFile(f.Path("@/plain.run")), linuxProgram);
    }

    // The encrypted file went away between Encrypt and Make SFX: reported, nothing created.
    void makeSfxWithoutTheEncryptedFile()
    {
        Fixture f;
        const auto stubLength = static_cast<qsizetype>(sealwick::BlowfishStub().stubLength);
        WriteFile(f.Path("@/blowfish.bin"), QByteArray(stubLength, 'S'));
        f.Start();
        f.view.index = 1;
        // No pass phrase is entered, and none is needed: the encrypted file cannot be opened, and
        // that comes out first. The message is an Error with the system's reason, unlike the plain
        // boxes in which Make SFX explains its own refusals.
        f.view.SetText(Box::CInFileBox, f.Path("@/plain.txt"));
        f.view.SetText(Box::COutFileBox, f.Path("@/gone.DPc"));
        f.logic.Button1Click();
        CompareShown(f.view, BoxKind::Error,
                     QStringLiteral("cannot open \"%1\": no such file or directory").arg(f.Path("@/gone.DPc")));
        QVERIFY(!QFileInfo::exists(f.Path("@/plain.run")));
    }

    void badKeySizeTextIsReported()
    {
        Fixture f;
        f.Language("[Program]\nKey_Size=%s Bit\n");
        // FormCreate is called directly because Start would clear the very message this test is
        // about.
        f.logic.FormCreate({});
        const QString error = QStringLiteral("The text \"%s Bit\" of \"Key_Size\" in Language.cfg cannot be used: it "
                                             "must hold exactly one %d and no other placeholder.");
        CompareShown(f.view, BoxKind::Error, error);
        // The window is still built: captions and list are there, the label keeps its designed text.
        QCOMPARE(f.view.captions[Caption::Button1], QStringLiteral("&Make Sfx"));
        QCOMPARE(f.view.algorithms, RegisteredNames());
        // The label must not have been set at all, neither to the raw text nor to an empty one.
        QVERIFY(!f.view.captions.contains(Caption::Key_size));

        f.view.shown.clear();
        f.logic.CAlgorithmCBxChange();
        CompareShown(f.view, BoxKind::Error, error);

        // Mended while running: the next change reads the file again.
        f.Language("[Program]\nKey_Size=%d-bit key\n");
        f.view.shown.clear();
        f.logic.CAlgorithmCBxChange();
        QVERIFY(f.view.shown.empty());
        // The number before it belongs to the selected cipher, so just the replaced part of the
        // text is compared. With Blowfish still selected, the label reads "448-bit key".
        QVERIFY(f.view.captions[Caption::Key_size].endsWith(QStringLiteral("-bit key")));
    }

    void otherCipherForMakeSfx_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<BoxKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("built-in text") << QByteArray() << BoxKind::Information
                                       << "In this version only for Blowfish/Twofish";
        QTest::newRow("replaced text") << QByteArray("[message]\nONLY_BLOW=Nur %s!\n") << BoxKind::Information
                                       << "Nur Blowfish/Twofish!";
        // A text without a placeholder is shown as it stands, since the sentence still makes sense
        // without the cipher names. A placeholder of another kind, as in the next row, is refused
        // with an Error that quotes the text and its key.
        QTest::newRow("text without placeholder")
            << QByteArray("[Message]\nonly_blow=Not here\n") << BoxKind::Information << "Not here";
        QTest::newRow("number placeholder")
            << QByteArray("[Message]\nonly_blow=only %d\n") << BoxKind::Error
            << "The text \"only %d\" of \"only_blow\" in Language.cfg cannot be used: it must hold exactly one %s and "
               "no other placeholder.";
    }
    void otherCipherForMakeSfx()
    {
        QFETCH(QByteArray, language);
        QFETCH(BoxKind, kind);
        QFETCH(QString, message);
        // 3DES, Cast256, Rijndael and Serpent stand for the ciphers without a stub.
        for (const int index : {0, 2, 5, 6}) {
            Fixture f;
            if (!language.isEmpty()) {
                f.Language(language);
            }
            f.Start();
            f.view.index = index;
            // The boxes are empty and no stub exists here, yet the message is about the cipher. So
            // the cipher is checked before the files are.
            f.logic.Button1Click();
            CompareShown(f.view, kind, message);
        }
    }

    // A stub that is not there to copy is named as the cause ("BlowFish.BIN not FOUND"), never
    // blamed on the target's name or a program that cannot be written, which have texts of their own.
    void makeSfx_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("stubState"); // "file", "missing", "folder" (unreadable as a file), "short"
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<QString>("out");
        QTest::addColumn<BoxKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("in");
        // The in-file has a default because it matters to two rows only. The program is named
        // after the in-file, while the carried name comes from the out box, so a row can make
        // either one too long by itself.
        const auto row = [](const char* name, int index, const char* stubState, bool targetExists, const QString& out,
                            BoxKind kind, const QString& message, const QString& in = QStringLiteral("@/plain.txt")) {
            QTest::newRow(name) << index << QString::fromLatin1(stubState) << targetExists << out << kind << message
                                << in;
        };
        const QString done = QStringLiteral("File encrypted sucessfully");
        const QString exists = QStringLiteral("Sorry output file exits. Rename the source file");
        const QString encrypted = QStringLiteral("@/plain.txt.DPc");
        const auto info = BoxKind::Information;
        const auto plain = BoxKind::Plain;
        row("Blowfish", 1, "file", false, encrypted, info, done);
        row("Twofish", 7, "file", false, encrypted, info, done);
        // Names are taken as they stand at the click, relative ones from the current folder: a bare
        // out-file name is the file Encrypt wrote there, and a folder in a relative in-file name is
        // not entered twice.
        row("bare out-file name", 1, "file", false, QStringLiteral("plain.txt.DPc"), info, done);
        row("relative names with a folder", 1, "file", false, QStringLiteral("#/plain.txt.DPc"), info, done,
            QStringLiteral("#/plain.txt"));
        const QString blowfishMissing = QString::fromLatin1(sealwick::texts::BlowfishStubNotFound.defaultText);
        const QString twofishMissing = QString::fromLatin1(sealwick::texts::TwofishStubNotFound.defaultText);
        row("Blowfish stub missing", 1, "missing", false, encrypted, plain, blowfishMissing);
        row("Twofish stub missing", 7, "missing", false, encrypted, plain, twofishMissing);
        row("stub unreadable", 1, "folder", false, encrypted, plain, blowfishMissing);
        row("stub cut short", 7, "short", false, encrypted, plain, twofishMissing);
        // With two causes at once the stub is reported and not the existing target. The order of
        // the checks is part of what the table fixes.
        row("stub missing, target exists", 1, "missing", true, encrypted, plain, blowfishMissing);
        row("target exists", 7, "file", true, encrypted, plain, exists);
        // The 205 letters alone exceed the 200 bytes of the name field. With .DPc the name has 209
        // characters, which a file system with the usual limit of 255 still takes, so the
        // encrypted file exists and the refusal comes from the field.
        row("name too long for the field", 1, "file", false, "@/" + QString(205, QLatin1Char('n')) + ".DPc", plain,
            QString::fromLatin1(sealwick::texts::NameTooLong.defaultText));
        // The stub is there but the program cannot be created: its own text, with the system's
        // reason, not the stub's. A name longer than the disk takes fails even for root.
        const QString longName = "@/" + QString(252, QLatin1Char('n'));
        row("program cannot be created", 7, "file", false, encrypted, plain,
            QString::fromLatin1(sealwick::texts::SfxUnableOut.defaultText).arg(longName + ".run", "file name too long"),
            longName);
    }
    void makeSfx()
    {
        QFETCH(int, index);
        QFETCH(QString, stubState);
        QFETCH(bool, targetExists);
        QFETCH(QString, out);
        QFETCH(BoxKind, kind);
        QFETCH(QString, message);
        QFETCH(QString, in);

        Fixture f;
        // "#" is the fixture's folder seen from its parent, the current folder for relative names.
        const QString parent = QFileInfo(f.dir.path()).absolutePath();
        const auto relative = [&f](QString text) {
            return text.replace(QLatin1Char('#'), QFileInfo(f.dir.path()).fileName());
        };
        // The table knows two positions, so anything but 1 means Twofish here.
        const sealwick::SfxStub& stub = index == 1 ? sealwick::BlowfishStub() : sealwick::TwofishStub();
        const QString stubName =
            QString::fromLatin1(stub.fileName.data(), static_cast<qsizetype>(stub.fileName.size()));
        // As root every file reads, mode 000 or not: a folder in the stub's place is one that does not.
        if (stubState == QStringLiteral("file")) {
            f.WriteStub(stub);
        } else if (stubState == QStringLiteral("short")) {
            // One byte less than the known length. The builder has to notice it, since a program
            // cut short in its stub could not restore anything.
            WriteFile(f.Path("@/") + stubName, QByteArray(static_cast<qsizetype>(stub.stubLength - 1), 'S'));
        } else if (stubState == QStringLiteral("folder")) {
            QVERIFY(QDir(f.dir.path()).mkdir(stubName));
        }
        // The system is not chosen in this test, and the view's default leads to the Linux name,
        // ".run" in place of the in-file's extension.
        const QString target = f.Path("@/plain.run");
        if (targetExists) {
            WriteFile(target, "mine");
        }
        f.Start();
        const bool bare = !out.contains(QLatin1Char('/'));
        // Three starting points: the fixture's folder for a bare name, its parent for a "#" name,
        // and the general temporary folder for full names, where the current folder must not
        // matter.
        QDir::setCurrent(bare ? f.dir.path() : out.startsWith(QLatin1Char('#')) ? parent : QDir::tempPath());
        // Made absolute now, while the current folder is the one the names are meant for. The
        // click leaves another current folder behind, and the relative name would then lead
        // elsewhere in the checks below.
        const QString encrypted = QFileInfo(f.Path(relative(out))).absoluteFilePath();
        f.view.index = index;
        f.Encrypted(f.Path("@/plain.txt"), encrypted);
        // Taken before the click, because after a success the file is gone and its size is still
        // needed for the expected length of the program.
        const qint64 encryptedSize = QFileInfo(encrypted).size();
        f.view.SetText(Box::CInFileBox, f.Path(relative(in)));
        f.view.SetText(Box::COutFileBox, f.Path(relative(out)));
        // Make SFX opens the encrypted file with the chosen cipher and this pass phrase before it
        // builds anything, so it has to be the one that Encrypted used by default.
        f.view.SetText(Box::CPassphraseBox, QStringLiteral("pw"));

        f.logic.Button1Click();

        CompareShown(f.view, kind, f.Path(message));
        // Wherever it started, the process is in the fixture's folder after the click, in the
        // failing rows as well. The canonical paths are compared because the temporary folder may
        // itself be reached through a link.
        QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(f.dir.path()).canonicalFilePath());
        if (kind == BoxKind::Information) {
            // The 200 is the length of the name field between stub and payload. It is written out
            // here, so a change of the program's layout fails this test even if the constant
            // changes along with the builder.
            QCOMPARE(QFileInfo(target).size(), static_cast<qint64>(stub.stubLength) + 200 + encryptedSize);
            QVERIFY(!QFileInfo::exists(encrypted));
        } else {
            // A failed build keeps the encrypted file and leaves an existing target alone.
            QVERIFY(QFileInfo::exists(encrypted));
            QCOMPARE(QFileInfo::exists(target), targetExists);
            if (targetExists) {
                QCOMPARE(ReadFile(target), QByteArray("mine"));
            }
        }
    }

    // The wipe overwrites only a buffer nobody else holds: a text still shared with a box is released,
    // and the box keeps its text.
    void wipeTouchesOnlyItsOwnBuffer()
    {
        const QString box = QStringLiteral("secret pass phrase");
        // A QString copy shares its buffer until one side changes. Overwriting that buffer in
        // place would wipe the box's text too, so WipeText may only let go of it here.
        QString shared = box;
        sealwick::WipeText(shared);
        QVERIFY(shared.isEmpty());
        QCOMPARE(box, QStringLiteral("secret pass phrase"));

        std::string bytes(64, 's');
        // The pointer is read after the wipe, so this check needs the string to keep its storage
        // when it is emptied. 64 characters are more than the short-string space inside common
        // std::string objects, so the bytes lie in a buffer of their own.
        const char* buffer = bytes.data();
        sealwick::WipeText(bytes);
        QVERIFY(bytes.empty());
        QVERIFY(std::all_of(buffer, buffer + 64, [](char c) { return c == '\0'; }));

        QByteArray own(64, 's');
        // Makes certain that the array is the sole owner of its buffer, the case in which the wipe
        // may overwrite it. Afterwards only its emptiness is asked about, since the storage need
        // not exist any longer.
        own.detach();
        QVERIFY(own.isDetached());
        sealwick::WipeText(own);
        QVERIFY(own.isEmpty());
    }

    // A program whose cipher cannot open its payload would restore nothing, and building it deletes
    // the encrypted file: nothing is built and the encrypted file stays as it was.
    void makeSfxChecksTheCipher_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("message");
        QTest::newRow("Rijndael file, Blowfish chosen")
            << "Rijndael" << 1 << "pw"
            << "The encrypted file was made with Rijndael, not Blowfish. No program was built; the encrypted file was "
               "kept. Encrypt with Blowfish to make a self-extracting program.";
        QTest::newRow("Blowfish file, Twofish chosen")
            << "Blowfish" << 7 << "pw"
            << "The encrypted file was made with Blowfish, not Twofish. No program was built; the encrypted file was "
               "kept. Encrypt with Twofish to make a self-extracting program.";
        // "other" opens the file with no cipher, so none can be named as its maker and the text
        // blames the pair of cipher and pass phrase. In the two rows above another cipher does
        // open it, and the message can give its name.
        QTest::newRow("pass phrase changed in the boxes")
            << "Blowfish" << 1 << "other"
            << "The encrypted file does not open with Blowfish under this pass phrase. No program was built; the "
               "encrypted file was kept.";
    }
    void makeSfxChecksTheCipher()
    {
        QFETCH(QString, made);
        QFETCH(int, index);
        QFETCH(QString, pass);
        QFETCH(QString, message);

        Fixture f;
        // Both stubs are there with their right lengths, so a refusal cannot come from a missing
        // stub.
        for (const sealwick::SfxStub* stub : {&sealwick::BlowfishStub(), &sealwick::TwofishStub()}) {
            f.WriteStub(*stub);
        }
        f.Start();
        f.Select(made);
        f.Fill("pw", "pw", "@/plain.txt", "@/plain.txt.DPc");
        f.logic.CEncryptBtnClick();
        const QByteArray encrypted = ReadFile(f.Path("@/plain.txt.DPc"));
        QVERIFY(!encrypted.isEmpty());
        f.view.shown.clear();
        f.view.index = index;
        f.view.SetText(Box::CPassphraseBox, pass);

        f.logic.Button1Click();

        CompareShown(f.view, BoxKind::Plain, message);
        QVERIFY(!QFileInfo::exists(f.Path("@/plain.run")));
        // Make SFX deletes its input after a success, so the bytes themselves are compared: a
        // refusal must come before anything is moved, cut or removed.
        QCOMPARE(ReadFile(f.Path("@/plain.txt.DPc")), encrypted);
    }

    // A name the program's stub would call damaged builds nothing: the encrypted file is kept, and
    // the message says that the name is the cause.
    void makeSfxRefusesANameItsStubWouldNotRestore_data()
    {
        QTest::addColumn<QString>("encrypted");
        QTest::addColumn<bool>("windows");
        QTest::newRow("nothing before .DPc") << "@/.DPc" << false;
        // The literal is split because a hexadecimal escape takes in all hex digits that follow
        // it: "\x1bb" in one piece would be one number and not the escape character followed by
        // the letter b.
        QTest::newRow("a control character") << "@/a\x1b"
                                                "b.DPc"
                                             << false;
        // Windows judges a device name by the part before the first dot and ignores blanks at its
        // end, so "NUL .txt" still means NUL. The row is run for a Windows program, as the name is
        // an ordinary one elsewhere.
        QTest::newRow("a Windows device") << "@/NUL .txt.DPc" << true;
    }
    void makeSfxRefusesANameItsStubWouldNotRestore()
    {
        QFETCH(QString, encrypted);
        QFETCH(bool, windows);

        Fixture f;
        for (const sealwick::SfxSystem system : {sealwick::SfxSystem::ssLinux, sealwick::SfxSystem::ssWindows}) {
            for (const bool twofish : {false, true}) {
                f.WriteStub(sealwick::SfxStubFor(twofish, system));
            }
        }
        f.Start();
        f.Select(QStringLiteral("Blowfish"));
        f.view.sfxSystem = windows ? sealwick::SfxSystem::ssWindows : sealwick::SfxSystem::ssLinux;
        f.Fill("pw", "pw", "@/plain.txt", encrypted);
        f.logic.CEncryptBtnClick();
        const QByteArray bytes = ReadFile(f.Path(encrypted));
        // The encryption under the odd name has to have worked. Otherwise the refusal below might
        // have another cause than the name.
        QVERIFY(!bytes.isEmpty());
        f.view.shown.clear();

        f.logic.Button1Click();

        CompareShown(f.view, BoxKind::Plain,
                     QStringLiteral("A self-extracting program cannot restore the file under this name (nothing before "
                                    ".DPc, a control character, or a name Windows keeps for a device). No program was "
                                    "built; the encrypted file was kept. Rename it first."));
        QVERIFY(!QFileInfo::exists(f.Path(windows ? "@/plain.exe" : "@/plain.run")));
        QCOMPARE(ReadFile(f.Path(encrypted)), bytes);
    }

    // An existing out file is replaced only after the user said Yes; the question names it.
    void existingOutFileIsAskedAbout_data()
    {
        QTest::addColumn<bool>("decrypt");
        QTest::addColumn<bool>("answer");
        QTest::newRow("encrypt, Yes") << false << true;
        QTest::newRow("encrypt, No") << false << false;
        QTest::newRow("decrypt, Yes") << true << true;
        QTest::newRow("decrypt, No") << true << false;
    }
    void existingOutFileIsAskedAbout()
    {
        QFETCH(bool, decrypt);
        QFETCH(bool, answer);

        Fixture f;
        f.Start();
        // Made with the strong pass phrase, and the boxes get the same one, so no question about a
        // weak pass phrase joins the list of questions compared below.
        f.Encrypted(f.Path("@/plain.txt"), f.Path("@/enc.DPc"), StrongPass.toStdString());
        const QString out = f.Path(decrypt ? "@/out.txt" : "@/out.DPc");
        WriteFile(out, "mine");
        f.Fill(StrongPass, StrongPass, decrypt ? "@/enc.DPc" : "@/plain.txt", out);
        f.view.confirmAnswer = answer;
        if (decrypt) {
            f.logic.CDecryptBtnClick();
        } else {
            f.logic.CEncryptBtnClick();
        }

        QCOMPARE(f.view.questions, std::vector<QString>{QStringLiteral("\"%1\" already exists. Replace it?").arg(out)});
        if (answer) {
            CompareShown(f.view, BoxKind::Information,
                         QString::fromLatin1(decrypt ? "File decrypted" : "File encrypted"));
            // It is enough that the old bytes are gone; fileResults compares the content of a
            // decrypted file.
            QVERIFY(ReadFile(out) != "mine");
        } else {
            QVERIFY(f.view.shown.empty());
            QCOMPARE(ReadFile(out), QByteArray("mine"));
        }
    }

    // A file that appears at the out name while the run goes on is kept, and the user is told.
    void outFileAppearingDuringTheRunIsKept()
    {
        Fixture f;
        f.Start();
        const QString out = f.Path("@/out.DPc");
        // Called by the view while the run goes on, that is after the check for an existing out
        // file and before the result gets its name. A plain replacement at the end would destroy
        // the other program's file.
        f.view.duringRun = [&out] { WriteFile(out, "theirs"); };
        f.Fill(StrongPass, StrongPass, "@/plain.txt", out);
        f.logic.CEncryptBtnClick();
        QVERIFY(f.view.questions.empty());
        CompareShown(
            f.view, BoxKind::Information,
            QStringLiteral("\"%1\" appeared while SEALWICK was working and was kept. Nothing was written.").arg(out));
        QCOMPARE(ReadFile(out), QByteArray("theirs"));
        // No name that contains ".swk" may be left in the folder. Hidden files are listed too,
        // since entryList leaves them out unless asked.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".swk")),
                 QStringList());
    }

    // What is not a plain file at the out name: a FIFO is written directly without a question, a
    // dangling link is asked about, a socket is refused with its cause.
    void outFileThatIsNotAPlainFile()
    {
        Fixture f;
        f.Start();
        const QByteArray fifo = QFile::encodeName(f.Path("@/fifo"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // A reader, so that opening the FIFO does not wait for one, and an input that fits the pipe's
        // buffer, so that writing does not either.
        const int readFd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(readFd >= 0);
        WriteFile(f.Path("@/small.txt"), "small");
        f.Fill(StrongPass, StrongPass, "@/small.txt", "@/fifo");
        f.logic.CEncryptBtnClick();
        ::close(readFd);
        QVERIFY(f.view.questions.empty());
        CompareShown(f.view, BoxKind::Information, QStringLiteral("File encrypted"));
        struct stat status {};
        // lstat looks at the entry itself. It still has to be a FIFO: the result was written into
        // it and not put in its place as a new file.
        QCOMPARE(::lstat(fifo.constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));

        QVERIFY(QFile::link(f.Path("@/nowhere"), f.Path("@/dangling")));
        f.view.shown.clear();
        f.view.confirmAnswer = false;
        f.Fill(StrongPass, StrongPass, "@/plain.txt", "@/dangling");
        f.logic.CEncryptBtnClick();
        QCOMPARE(f.view.questions.size(), size_t{1});
        QVERIFY(f.view.shown.empty());
        // The link's target does not exist, so a test for existence that follows links would see a
        // free name and ask nothing. After the No the target must still be missing, or the run
        // would have written through the link.
        QVERIFY(!QFileInfo::exists(f.Path("@/nowhere")));

        const QString socketPath = f.Path("@/socket");
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(sock >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketName = QFile::encodeName(socketPath);
        // The socket address holds its path in a short fixed array. Strictly less leaves room for
        // the closing zero, which is already there because the structure was zeroed; a longer
        // temporary path fails here instead of being copied past the end.
        QVERIFY(static_cast<size_t>(socketName.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, socketName.constData(), static_cast<size_t>(socketName.size()));
        // Binding is what creates the entry in the file system. It stays after the socket is
        // closed, so nothing has to listen.
        QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        f.view.shown.clear();
        f.Fill(StrongPass, StrongPass, "@/plain.txt", "@/socket");
        f.logic.CEncryptBtnClick();
        ::close(sock);
        CompareShown(f.view, BoxKind::Information,
                     QStringLiteral("\"%1\" is not a file SEALWICK can write (a socket or a block device). Choose "
                                    "another out file.")
                         .arg(socketPath));
        QCOMPARE(f.view.focused, std::optional<Box>(Box::COutFileBox));
    }

    void typedInFileProposesOutFile_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<bool>("outTyped"); // "kept" typed into the out box before the in box changes
        QTest::addColumn<QString>("out");
        const auto row = [](const char* name, const char* in, bool outTyped, const char* out) {
            QTest::newRow(name) << QString::fromLatin1(in) << outTyped << QString::fromLatin1(out);
        };
        row("full name", "/x", false, "/x.DPc");
        // The rows fix which name wins. A plain in name replaces even a typed out name, here
        // "kept" by "/x.DPc", while an encrypted in name leaves a typed one alone, as two rows
        // further on, and replaces only a proposed one.
        row("plain name over a typed out-file", "/x", true, "/x.DPc");
        row("encrypted name gives the plain name", "/d/a.DPc", false, "/d/a");
        row("encrypted name keeps a typed out-file", "a.DPc", true, "kept");
        row("extension in small letters", "a.dpc", false, "a");
        row("extension in capitals", "/d/A.DPC", false, "/d/A");
        // Only the ending of the file's own name counts: "/d.DPc/x" is a plain file in an oddly
        // named folder and gets .DPc added.
        row("dot in a folder only", "/d.DPc/x", false, "/d.DPc/x.DPc");
        row("DPc not last", "r.DPc.txt", false, "r.DPc.txt.DPc");
    }
    void typedInFileProposesOutFile()
    {
        QFETCH(QString, in);
        QFETCH(bool, outTyped);
        QFETCH(QString, out);
        Fixture f;
        f.Start();
        f.view.SetText(Box::COutFileBox, QStringLiteral("proposed"));
        if (outTyped) {
            // SetText above stands for a text placed by the program and Type for one the user
            // enters. The logic treats the two differently, so using the wrong one here would test
            // another rule.
            f.view.Type(Box::COutFileBox, QStringLiteral("kept"));
        }
        f.view.SetText(Box::CInFileBox, in);
        QCOMPARE(f.view.Text(Box::COutFileBox), out);
    }

    // The in box's text as it grows under the user's typing, or as a paste replaces it: the out box
    // never keeps a ".DPc" name proposed on the way or for the text before.
    void outFileFollowsTheInFileAsItChanges_data()
    {
        QTest::addColumn<QStringList>("texts"); // the in box's texts in turn
        QTest::addColumn<QString>("out");
        QStringList typing;
        // Gives "t", "tw" and so on up to all ten characters of "tw.bin.DPc". At the ninth step
        // "tw.bin.DP" still counts as a plain name and proposes "tw.bin.DP.DPc"; the last letter
        // turns it into an encrypted one, and the out box has to end as "tw.bin".
        for (qsizetype n = 1; n <= QStringLiteral("tw.bin.DPc").size(); ++n) {
            typing.append(QStringLiteral("tw.bin.DPc").left(n));
        }
        QTest::newRow("typed letter by letter") << typing << QStringLiteral("tw.bin");
        QTest::newRow("pasted over a plain name")
            << QStringList{QStringLiteral("report.txt"), QStringLiteral("a.DPc")} << QStringLiteral("a");
        QTest::newRow("pasted over an encrypted name")
            << QStringList{QStringLiteral("b.DPc"), QStringLiteral("/d/c.dpc")} << QStringLiteral("/d/c");
    }
    void outFileFollowsTheInFileAsItChanges()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, out);
        Fixture f;
        f.Start();
        for (const QString& text : texts) {
            f.view.Type(Box::CInFileBox, text);
        }
        QCOMPARE(f.view.Text(Box::COutFileBox), out);
    }

    // Plain text under a ".DPc" name would pass for an encrypted file: Decrypt asks first, and No
    // (the default) writes nothing. A self-extracting program's file is asked about the same way.
    void decryptAsksBeforeAPlainTextDPcName_data()
    {
        QTest::addColumn<QString>("out");
        QTest::addColumn<bool>("asked");
        QTest::newRow("out name ends in .DPc") << QStringLiteral("@/back.DPc") << true;
        QTest::newRow("in other letter case") << QStringLiteral("@/back.dpC") << true;
        QTest::newRow("plain out name") << QStringLiteral("@/back.txt") << false;
        // The folder is made in the test, so the file can be written there. Its name ends in .DPc
        // but the file's does not, and no question may come.
        QTest::newRow(".DPc in a folder's name only") << QStringLiteral("@/sub.DPc/back") << false;
    }
    void decryptAsksBeforeAPlainTextDPcName()
    {
        QFETCH(QString, out);
        QFETCH(bool, asked);
        for (const bool yes : {false, true}) {
            Fixture f;
            f.Start();
            QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub.DPc")));
            f.Select(QStringLiteral("Blowfish"));
            f.Encrypted(f.Path("@/plain.txt"), f.Path("@/enc.DPc"));
            f.view.confirmAnswer = yes;
            f.Fill(QStringLiteral("pw"), QStringLiteral("pw"), "@/enc.DPc", {});
            // Typed after Fill, so the name counts as the user's own and not as a proposal. Fill
            // itself gets an empty out name.
            f.view.Type(Box::COutFileBox, f.Path(out));
            f.logic.CDecryptBtnClick();
            const QString question = QStringLiteral("\"%1\" ends in .DPc, the mark of an encrypted file, but Decrypt "
                                                    "writes the plain text. Write it under this name anyway?")
                                         .arg(f.Path(out));
            // The pass phrase "pw" is weak, yet this is the whole list of questions: Decrypt asks
            // nothing about strength, since the pass phrase was settled when the file was
            // encrypted.
            QCOMPARE(f.view.questions, asked ? std::vector<QString>{question} : std::vector<QString>{});
            const bool written = !asked || yes;
            // Written either because nobody had to be asked or because the answer was Yes. In the
            // remaining case the empty array stands for a file that does not exist.
            QCOMPARE(ReadFile(f.Path(out)), written ? PlainContent() : QByteArray());
            if (!written) {
                QVERIFY(f.view.shown.empty());
                QCOMPARE(f.view.focused, std::optional<Box>(Box::COutFileBox));
            }
        }
    }

    void browseInFile_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("out");
        const auto row = [](const char* name, const char* chosen, const char* out) {
            QTest::newRow(name) << QString::fromLatin1(chosen) << QString::fromLatin1(out);
        };
        row("plain file", "/d/a.txt", "/d/a.txt.DPc");
        row("encrypted file", "/d/a.txt.DPc", "/d/a.txt");
        row("no extension", "/d/notes", "/d/notes.DPc");
        row("encrypted, dot in folder", "/d.x/notes.DPc", "/d.x/notes");
    }
    void browseInFile()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, out);
        Fixture f;
        f.Start();
        f.view.openChoice = QStringList{chosen};
        f.logic.CInBrowseBtnClick();
        // A single chosen file is shown in a plain box with its name. For several files there is
        // no such box, as queueInTheBoxes checks.
        CompareShown(f.view, BoxKind::Plain, chosen);
        QCOMPARE(f.view.Text(Box::CInFileBox), chosen);
        QCOMPARE(f.view.Text(Box::COutFileBox), out);
    }

    void browseInFileCancelled()
    {
        Fixture f;
        f.Start();
        f.Fill({}, {}, "in", "out");
        // No openChoice was set, which the view takes as a cancelled dialog. Both boxes have to
        // keep their texts, and no message may come.
        f.logic.CInBrowseBtnClick();
        QVERIFY(f.view.shown.empty());
        QCOMPARE(f.view.Text(Box::CInFileBox), QStringLiteral("in"));
        QCOMPARE(f.view.Text(Box::COutFileBox), QStringLiteral("out"));
    }

    void saveDialog_data()
    {
        QTest::addColumn<QString>("chosen"); // empty: the user cancels
        QTest::addColumn<QString>("out");
        QTest::addColumn<bool>("refused");
        const auto row = [](const char* name, const char* chosen, const char* out, bool refused) {
            QTest::newRow(name) << QString::fromLatin1(chosen) << QString::fromLatin1(out) << refused;
        };
        row("another name", "@/other.DPc", "@/other.DPc", false);
        row("the in-file's name", "@/plain.txt", "previous", true);
        // The link has another name but leads to the in-file, so names alone do not decide whether
        // the two are equal. After a refusal the out box keeps "previous".
        row("a link to the in-file", "@/link.txt", "previous", true);
        row("cancelled", "", "previous", false);
    }
    void saveDialog()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, out);
        QFETCH(bool, refused);
        Fixture f;
        f.Start();
        f.Fill({}, {}, "@/plain.txt", "previous");
        if (!chosen.isEmpty()) {
            f.view.saveChoice = f.Path(chosen);
        }
        f.logic.COutBrowseBtnClick();
        QCOMPARE(f.view.Text(Box::COutFileBox), f.Path(out));
        if (refused) {
            CompareShown(f.view, BoxKind::Information,
                         QStringLiteral("Input and Outfile are equal. Please changed it."));
        } else {
            QVERIFY(f.view.shown.empty());
        }
    }

    // The command line and a drop hand over files the same way; the command line alone needs an
    // existing first name.
    void filesHandedOver_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("message");
        const auto row = [](const char* name, bool dropped, const QStringList& files, const char* in, const char* out,
                            const QString& message = {}) {
            QTest::newRow(name) << dropped << files << QString::fromLatin1(in) << QString::fromLatin1(out) << message;
        };
        const QString folder = QStringLiteral("\"@/folder.DPc\" is a folder. SEALWICK encrypts and decrypts single "
                                              "files: choose a file in it.");
        const char* queueOut = sealwick::texts::QueueOut.defaultText;
        for (const bool dropped : {false, true}) {
            const char* how = dropped ? "drop: " : "argument: ";
            // Returns a QByteArray, which turns into the const char* that row expects. The
            // temporary lives until the end of the call, and Qt copies the row's name within it.
            const auto named = [how](const char* name) { return QByteArray(how) + name; };
            row(named("encrypted file"), dropped, {"@/report.doc.DPc"}, "@/report.doc.DPc", "@/report.doc");
            row(named("capital extension"), dropped, {"@/upper.DPC"}, "@/upper.DPC", "@/upper");
            row(named("small extension"), dropped, {"@/lower.dpc"}, "@/lower.dpc", "@/lower");
            row(named("plain file"), dropped, {"@/plain.txt"}, "@/plain.txt", "@/plain.txt.DPc");
            row(named("relative name, proposed beside it"), dropped, {"report.doc.DPc"}, "@/report.doc.DPc",
                "@/report.doc");
            row(named("a folder"), dropped, {"@/folder.DPc"}, "", "", folder);
            // Several are queued: the box names them, the outputs go beside each.
            row(named("two files"), dropped, {"@/report.doc.DPc", "@/upper.DPC"}, "\"report.doc.DPc\" \"upper.DPC\"",
                queueOut);
            // The same file under its full and its relative name counts once, so what is left is
            // one file with its proposal and not a queue of two.
            row(named("one file twice"), dropped, {"@/plain.txt", "plain.txt"}, "@/plain.txt", "@/plain.txt.DPc");
        }
        // For the command line alone: a first name that does not exist is passed over without a
        // message and the boxes stay empty.
        row("argument: missing file", false, {"@/missing.DPc"}, "", "");
        row("argument: none", false, {}, "", "");
    }
    void filesHandedOver()
    {
        QFETCH(bool, dropped);
        QFETCH(QStringList, files);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QString, message);
        Fixture f;
        for (const char* name : {"@/report.doc.DPc", "@/upper.DPC", "@/lower.dpc"}) {
            WriteFile(f.Path(QLatin1String(name)), "x");
        }
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder.DPc")));
        // Needed for the rows with bare names, which the logic resolves from the current folder.
        // Path leaves them relative, since they hold no "@".
        QDir::setCurrent(f.dir.path());
        for (QString& file : files) {
            file = f.Path(file);
        }
        if (dropped) {
            f.Start();
            f.logic.DropFileTarget1Drop(files);
        } else {
            // No Start before this, as it would run FormCreate a second time and clear the message
            // about the folder.
            f.logic.FormCreate(files);
        }
        QCOMPARE(f.view.Text(Box::CInFileBox), f.Path(in));
        QCOMPARE(f.view.Text(Box::COutFileBox), f.Path(out));
        // Only the messages of the hand-over itself: FormCreate says nothing else here.
        if (message.isEmpty()) {
            QVERIFY(f.view.shown.empty());
        } else {
            CompareShown(f.view, BoxKind::Information, f.Path(message));
        }
    }

    void folderTypedIntoABox_data()
    {
        QTest::addColumn<bool>("decrypt");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<Box>("focus");
        QTest::newRow("encrypt a folder") << false << "@/sub"
                                          << "@/sub.DPc" << Box::CInFileBox;
        // Each command has a folder in a different box, and the focus has to go to the box with
        // the folder, not to a fixed one.
        QTest::newRow("decrypt into a folder") << true << "@/enc.DPc"
                                               << "@/sub" << Box::COutFileBox;
    }
    void folderTypedIntoABox()
    {
        QFETCH(bool, decrypt);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(Box, focus);
        Fixture f;
        f.Start();
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub")));
        // Forty equal bytes do not decrypt to anything. Since the message is still about the
        // folder, that check comes before the file is tried.
        WriteFile(f.Path("@/enc.DPc"), QByteArray(40, 'x'));
        f.Fill(QStringLiteral("pw"), QStringLiteral("pw"), in, out);
        if (decrypt) {
            f.logic.CDecryptBtnClick();
        } else {
            f.logic.CEncryptBtnClick();
        }
        CompareShown(
            f.view, BoxKind::Information,
            f.Path("\"@/sub\" is a folder. SEALWICK encrypts and decrypts single files: choose a file in it."));
        QCOMPARE(f.view.focused, std::optional<Box>(focus));
    }

    // Enter in a pass-phrase box runs what the in file calls for.
    void returnInPassphrase_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain file: Encrypt") << "@/plain.txt"
                                             << "@/plain.txt.DPc";
        QTest::newRow("encrypted file: Decrypt") << "@/enc.DPc"
                                                 << "@/enc";
        QTest::newRow("encrypted, small letters: Decrypt") << "@/enc.dpc"
                                                           << "@/enc";
    }
    void returnInPassphrase()
    {
        QFETCH(QString, in);
        QFETCH(QString, result);
        Fixture f;
        f.Start();
        // For the Decrypt rows the in-file is made here under its own name. The plain row uses
        // plain.txt as it is, so the result goes to a spare name and does not overwrite it.
        f.Encrypted(f.Path("@/plain.txt"), f.Path(in.startsWith(QLatin1String("@/enc")) ? in : "@/unused.DPc"));
        f.logic.DropFileTarget1Drop({f.Path(in)});
        // The view is told in advance what Enter will do. The expected value comes from the
        // result's name: "@/plain.txt.DPc" means that Enter encrypts, "@/enc" that it decrypts.
        QCOMPARE(f.view.enterEncrypts, std::optional<bool>(result.endsWith(QLatin1String(".DPc"))));
        f.view.SetText(Box::CPassphraseBox, QStringLiteral("pw"));
        f.view.SetText(Box::confirm, QStringLiteral("pw"));
        f.logic.PassphraseReturnPressed();
        QVERIFY(QFileInfo::exists(f.Path(result)));
        QCOMPARE(f.view.shown.size(), size_t{1});
    }

    void wrongPassphraseFocusesIt()
    {
        Fixture f;
        f.Start();
        f.Encrypted(f.Path("@/plain.txt"), f.Path("@/enc.DPc"));
        f.Fill(QStringLiteral("PW"), QStringLiteral("PW"), "@/enc.DPc", "@/out.txt");
        f.logic.CDecryptBtnClick();
        CompareShown(f.view, BoxKind::Information, QStringLiteral("Incorrect passphrase"));
        QCOMPARE(f.view.focused, std::optional<Box>(Box::CPassphraseBox));
        // The text is selected as well as focused, so the next attempt replaces the wrong pass
        // phrase by typing.
        QVERIFY(f.view.selectedAll);
    }

    // Several files under one pass phrase: the checks and questions per file, one run, the summary.
    void queueRuns_data()
    {
        QTest::addColumn<bool>("decrypt");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<sealwick::ReplaceAnswer>>("answers");
        // Counted from 0 over the files that are really run, so 1 cancels in the second step.
        QTest::addColumn<int>("cancelAtStep"); // -1: no Cancel
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("made"); // the names that appear in the folder
        QTest::addColumn<QString>("summary");

        using sealwick::ReplaceAnswer;
        const auto row = [](const char* name, bool decrypt, const QStringList& files,
                            const QList<ReplaceAnswer>& answers, int cancelAtStep, int questions,
                            const QStringList& captions, const QStringList& made, const QString& summary) {
            QTest::newRow(name) << decrypt << files << answers << cancelAtStep << questions << captions << made
                                << summary;
        };
        const QString kept = QStringLiteral("\"@/c.txt.DPc\" already exists and was kept.");
        row("encrypt, all done", false, {"@/a.txt", "@/b.txt"}, {}, -1, 0, {"File 1 of 2: a.txt", "File 2 of 2: b.txt"},
            {"a.txt.DPc", "b.txt.DPc"}, "2 of 2 files encrypted.");
        // The four files show each way out: done, declined, missing and a folder. The captions
        // keep a file's place in the whole list, so "File 3 of 4" follows "File 1 of 4". The
        // declined file and the folder are settled before the run and get no step.
        row("encrypt, mixed outcomes", false, {"@/a.txt", "@/c.txt", "@/missing.txt", "@/sub"}, {ReplaceAnswer::No}, -1,
            1, {"File 1 of 4: a.txt", "File 3 of 4: missing.txt"}, {"a.txt.DPc"},
            "1 of 4 files encrypted.\n@/c.txt: " + kept +
                "\n@/missing.txt: Unable to open the in file\n@/sub: \"@/sub\" is a folder. SEALWICK encrypts and "
                "decrypts single files: choose a file in it.");
        // No new name appears in the folder: d.txt.DPc was there before and only its content is
        // replaced.
        row("encrypt, No then Yes", false, {"@/c.txt", "@/d.txt"}, {ReplaceAnswer::No, ReplaceAnswer::Yes}, -1, 2,
            {"File 2 of 2: d.txt"}, {}, "1 of 2 files encrypted.\n@/c.txt: " + kept);
        // One question for two taken names. The answer also holds for the rest of the queue, as No
        // to all does in the next row.
        row("encrypt, Yes to all", false, {"@/c.txt", "@/d.txt"}, {ReplaceAnswer::YesToAll}, -1, 1,
            {"File 1 of 2: c.txt", "File 2 of 2: d.txt"}, {}, "2 of 2 files encrypted.");
        row("encrypt, No to all", false, {"@/c.txt", "@/d.txt"}, {ReplaceAnswer::NoToAll}, -1, 1, {}, {},
            "0 of 2 files encrypted.\n@/c.txt: " + kept + "\n@/d.txt: \"@/d.txt.DPc\" already exists and was kept.");
        // A cancel ends the whole queue but undoes nothing: the first file stays encrypted, the
        // second leaves no out file and the third is reported as not started.
        row("encrypt, cancelled in the second file", false, {"@/a.txt", "@/b.txt", "@/plain.txt"}, {}, 1, 0,
            {"File 1 of 3: a.txt", "File 2 of 3: b.txt"}, {"a.txt.DPc"},
            "1 of 3 files encrypted.\n@/b.txt: The operation was cancelled. No out file was written."
            "\n@/plain.txt: Not started: the run was cancelled.");
        // other.DPc has no caption, because its pass phrase is found wrong before the run begins.
        // two.txt.DPc needs Twofish and is decrypted all the same, and d.txt is refused because no
        // out name can be formed by removing .DPc.
        row("decrypt, mixed outcomes", true, {"@/a.txt.DPc", "@/other.DPc", "@/two.txt.DPc", "@/d.txt"}, {}, -1, 0,
            {"File 1 of 4: a.txt.DPc", "File 3 of 4: two.txt.DPc"}, {"a.txt", "two.txt"},
            "2 of 4 files decrypted.\n@/other.DPc: Incorrect passphrase\n@/d.txt: Its name does not end in .DPc, so "
            "no out file name follows from it. Decrypt it alone.");
    }
    void queueRuns()
    {
        QFETCH(bool, decrypt);
        QFETCH(QStringList, files);
        QFETCH(QList<sealwick::ReplaceAnswer>, answers);
        QFETCH(int, cancelAtStep);
        QFETCH(int, questions);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, made);
        QFETCH(QString, summary);

        Fixture f;
        f.Start();
        for (const char* name : {"@/a.txt", "@/b.txt", "@/c.txt", "@/d.txt"}) {
            WriteFile(f.Path(QLatin1String(name)), PlainContent());
        }
        for (const char* name : {"@/c.txt.DPc", "@/d.txt.DPc"}) {
            WriteFile(f.Path(QLatin1String(name)), "old");
        }
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub")));
        // Encrypted with Blowfish, the list's choice, but two.txt.DPc with Twofish and other.DPc
        // under another pass phrase.
        f.Select(QStringLiteral("Twofish"));
        f.Encrypted(f.Path("@/plain.txt"), f.Path("@/two.txt.DPc"), StrongPass.toStdString());
        f.Select(QStringLiteral("Blowfish"));
        f.Encrypted(f.Path("@/plain.txt"), f.Path("@/a.txt.DPc"), StrongPass.toStdString());
        f.Encrypted(f.Path("@/plain.txt"), f.Path("@/other.DPc"), "another");
        // Decrypting a.txt.DPc has to create a.txt, so the plain file goes; otherwise a question
        // about replacing it would come. The encrypt rows get the opposite state just below.
        QVERIFY(QFile::remove(f.Path("@/a.txt")));
        if (!decrypt) {
            // The encrypt rows make a.txt.DPc themselves.
            QVERIFY(QFile::remove(f.Path("@/a.txt.DPc")));
            WriteFile(f.Path("@/a.txt"), PlainContent());
        }
        // Taken with hidden files, so that a working file left behind by a run would show up among
        // the new names after it.
        const QStringList before = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden);

        for (QString& file : files) {
            file = f.Path(file);
        }
        f.logic.DropFileTarget1Drop(files);
        f.view.SetText(Box::CPassphraseBox, StrongPass);
        f.view.SetText(Box::confirm, StrongPass);
        f.view.replaceAnswers.assign(answers.begin(), answers.end());
        if (cancelAtStep >= 0) {
            f.view.cancelAtStep = static_cast<size_t>(cancelAtStep);
        }
        if (decrypt) {
            f.logic.CDecryptBtnClick();
        } else {
            f.logic.CEncryptBtnClick();
        }

        QCOMPARE(f.view.replaceQuestions.size(), static_cast<size_t>(questions));
        QCOMPARE(f.view.stepCaptions, captions);
        CompareShown(f.view, BoxKind::Information, f.Path(summary));
        QStringList after = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : before) {
            // Leaves just the names that were not there before. The expected ones are sorted
            // below, because a folder listing comes sorted by name.
            after.removeOne(name);
        }
        made.sort();
        QCOMPARE(after, made);
        // Declined outputs keep their bytes; the others are whole and open with the pass phrase.
        for (const QString& name : {QStringLiteral("c.txt.DPc"), QStringLiteral("d.txt.DPc")}) {
            const QByteArray content = ReadFile(f.dir.filePath(name));
            if (content != "old") {
                QCOMPARE(sealwick::CheckEncryptedFile(QFile::encodeName(f.dir.filePath(name)).toStdString(),
                                                      StrongPass.toStdString(), *f.logic.CipherAt(1)),
                         sealwick::FileCryptResult::frDone);
            }
        }
        for (const QString& name : made) {
            if (decrypt) {
                QCOMPARE(ReadFile(f.dir.filePath(name)), PlainContent());
            } else {
                // An encrypted file is 32 bytes longer than its content, here 100000 + 32 =
                // 100032.
                QCOMPARE(QFileInfo(f.dir.filePath(name)).size(), PlainContent().size() + 32);
            }
        }
        // The list keeps the user's choice, whichever cipher each file needed.
        QCOMPARE(f.view.index, 1);
        QVERIFY(!f.view.makeSfxEnabled);
    }

    // In a queue too, plain text is written under a ".DPc" name (that of a file encrypted twice)
    // only after a Yes; after No that file is not decrypted and the others are.
    void queueAsksBeforeAPlainTextDPcName()
    {
        for (const bool yes : {false, true}) {
            Fixture f;
            f.Start();
            f.Select(QStringLiteral("Blowfish"));
            f.Encrypted(f.Path("@/plain.txt"), f.Path("@/twice.DPc.DPc"), StrongPass.toStdString());
            f.Encrypted(f.Path("@/plain.txt"), f.Path("@/once.txt.DPc"), StrongPass.toStdString());
            f.logic.DropFileTarget1Drop({f.Path("@/twice.DPc.DPc"), f.Path("@/once.txt.DPc")});
            f.view.SetText(Box::CPassphraseBox, StrongPass);
            f.view.SetText(Box::confirm, StrongPass);
            f.view.confirmAnswer = yes;
            f.logic.CDecryptBtnClick();
            // One question for two files: once.txt.DPc loses its ending and gives "once.txt",
            // while twice.DPc.DPc gives "twice.DPc", which still looks encrypted.
            QCOMPARE(f.view.questions,
                     std::vector<QString>{f.Path("\"@/twice.DPc\" ends in .DPc, the mark of an encrypted file, but "
                                                 "Decrypt writes the plain text. Write it under this name anyway?")});
            QCOMPARE(ReadFile(f.Path("@/once.txt")), PlainContent());
            QCOMPARE(ReadFile(f.Path("@/twice.DPc")), yes ? PlainContent() : QByteArray());
            CompareShown(f.view, BoxKind::Information,
                         yes ? QStringLiteral("2 of 2 files decrypted.")
                             : f.Path("1 of 2 files decrypted.\n@/twice.DPc.DPc: Not decrypted: \"@/twice.DPc\" ends "
                                      "in .DPc and would pass for an encrypted file."));
        }
    }

    // A queue decrypts self-extracting programs as Decrypt does one program: each restores the file
    // it carries under the carried name beside it, a taken name is asked about (the entry itself,
    // never a link's target), and a name no stub would restore is refused, while the queue goes on.
    void queueDecryptsPrograms_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("restored"); // hold the plain text afterwards
        QTest::addColumn<QStringList>("asked");    // the queue's replace questions, each answered No
        QTest::addColumn<QString>("summary");
        const QString kept = QString::fromLatin1(sealwick::texts::QueueKept.defaultText);
        const QString unusable = QString::fromLatin1(sealwick::texts::CarriedNameUnusable.defaultText);
        QTest::newRow("two programs") << QStringList{"@/a.run", "@/b.exe"} << QStringList{"@/a.txt", "@/b.txt"}
                                      << QStringList{} << "2 of 2 files decrypted.";
        QTest::newRow("a program and a .DPc") << QStringList{"@/a.run", "@/enc.DPc"} << QStringList{"@/a.txt", "@/enc"}
                                              << QStringList{} << "2 of 2 files decrypted.";
        QTest::newRow("a program whose carried name exists")
            << QStringList{"@/taken.run", "@/a.run"} << QStringList{"@/a.txt"}
            << QStringList{"\"@/taken.txt\" already exists. Replace it?"}
            << "1 of 2 files decrypted.\n@/taken.run: " + kept.arg("@/taken.txt");
        QTest::newRow("a program whose carried name leads elsewhere")
            << QStringList{"@/evil.run", "@/a.run"} << QStringList{"@/a.txt"} << QStringList{}
            << "1 of 2 files decrypted.\n@/evil.run: " + unusable;
    }
    void queueDecryptsPrograms()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, restored);
        QFETCH(QStringList, asked);
        QFETCH(QString, summary);
        Fixture f;
        f.Start();
        f.Select(QStringLiteral("Twofish"));
        f.Encrypted(f.Path("@/plain.txt"), f.Path("@/enc.DPc"), StrongPass.toStdString());
        const QByteArray payload = ReadFile(f.Path("@/enc.DPc"));
        // The programs share one payload and the Twofish stub length. Blowfish is selected further
        // down, so the queue has to find the cipher for each of them itself.
        const auto program = [&](const char* name, const QByteArray& carried) {
            WriteProgram(f.Path(name), sealwick::FormatTwofishStubLength, carried, payload);
        };
        program("@/a.run", "a.txt.dpa");
        program("@/b.exe", "b.txt.dpa");
        program("@/taken.run", "taken.txt.dpa");
        program("@/evil.run", "../evil.txt.dpa");
        // The taken name is a link: No keeps it, and the file it points to is never written.
        const QByteArray mine("mine");
        WriteFile(f.Path("@/victim"), mine);
        QVERIFY(QFile::link(f.Path("@/victim"), f.Path("@/taken.txt")));
        f.Select(QStringLiteral("Blowfish"));
        for (QString& file : files) {
            file = f.Path(file);
        }

        f.logic.DropFileTarget1Drop(files);
        f.view.SetText(Box::CPassphraseBox, StrongPass);
        f.view.SetText(Box::confirm, StrongPass);
        f.logic.CDecryptBtnClick();

        CompareShown(f.view, BoxKind::Information, f.Path(summary));
        for (QString& question : asked) {
            question = f.Path(question);
        }
        // The questions are compared with their texts, so a question that named the link's target
        // in place of the link would fail here. No answers are set in the view, and the unanswered
        // question counts as No.
        QCOMPARE(f.view.replaceQuestions, std::vector<QString>(asked.begin(), asked.end()));
        for (const QString& name : restored) {
            QCOMPARE(ReadFile(f.Path(name)), PlainContent());
        }
        QCOMPARE(ReadFile(f.Path("@/victim")), mine);
        QVERIFY(QFileInfo(f.Path("@/taken.txt")).isSymLink());
        QVERIFY(!QFileInfo::exists(f.Path("@/../evil.txt")));
        // The programs stay: a queue removes no input.
        QVERIFY(QFileInfo::exists(f.Path("@/a.run")));
    }

    // How a queue comes and goes: dropped, picked in the open dialog or named on the command line;
    // typing a name ends it and brings back what one file had.
    void queueInTheBoxes()
    {
        Fixture f;
        f.Start();
        WriteFile(f.Path("@/b.txt"), "b");
        f.Fill(StrongPass, StrongPass, "@/plain.txt", "@/plain.txt.DPc");
        // A finished single encryption switches Make SFX on. The queue has to switch it off, and
        // the end of the queue has to bring this state back.
        f.logic.CEncryptBtnClick();
        QVERIFY(f.view.makeSfxEnabled);
        f.view.shown.clear();

        const QString boxText = QStringLiteral("\"plain.txt\" \"b.txt\"");
        const QString queueOut = QString::fromLatin1(sealwick::texts::QueueOut.defaultText);
        f.view.openChoice = QStringList{f.Path("@/plain.txt"), f.Path("@/b.txt")};
        f.logic.CInBrowseBtnClick();
        // No box names the chosen files, as one chosen file is named.
        QVERIFY(f.view.shown.empty());
        QCOMPARE(f.view.Text(Box::CInFileBox), boxText);
        QCOMPARE(f.view.Text(Box::COutFileBox), queueOut);
        QVERIFY(f.view.queueShown);
        QVERIFY(!f.view.makeSfxEnabled);

        // Any text put into the in box ends the queue. The out box then gets the proposal for the
        // one file in place of the queue's note.
        f.view.SetText(Box::CInFileBox, f.Path("@/b.txt"));
        QVERIFY(!f.view.queueShown);
        QVERIFY(f.view.makeSfxEnabled);
        QCOMPARE(f.view.Text(Box::COutFileBox), f.Path("@/b.txt.DPc"));

        // An encrypted file typed after a queue gets its plain name, no leftover of the queue's note.
        f.logic.DropFileTarget1Drop({f.Path("@/plain.txt"), f.Path("@/b.txt")});
        QVERIFY(f.view.queueShown);
        // An encrypted in name keeps an out name that the user typed. The queue's note must not
        // pass for one, or it would stay in the box as a file name.
        f.view.SetText(Box::CInFileBox, f.Path("@/plain.txt.DPc"));
        QCOMPARE(f.view.Text(Box::COutFileBox), f.Path("@/plain.txt"));

        MainLogic started(f.view);
        f.view.logic = &started;
        started.FormCreate({f.Path("@/plain.txt"), f.Path("@/b.txt")});
        QCOMPARE(f.view.Text(Box::CInFileBox), boxText);
        QVERIFY(f.view.queueShown);
        // The second logic ends with this function, before the fixture does, so the view is turned
        // back to the one that outlives it.
        f.view.logic = &f.logic;
    }

    // A long list of failures is cut, so the summary box fits on the screen.
    void queueSummaryIsCut()
    {
        QStringList names;
        // Two names more than the summary lists. All are marked as failed and then the first as
        // done, which leaves MaxListed + 1 failures: one too many for the list.
        for (size_t i = 0; i < sealwick::FileQueue::MaxListed + 2; ++i) {
            names.append(QStringLiteral("/q/f%1").arg(i));
        }
        sealwick::FileQueue files(names);
        files.Begin(true);
        for (size_t i = 0; i < files.Items().size(); ++i) {
            files.Fail(i, QStringLiteral("failed"));
        }
        files.Done(0);
        const QStringList lines = files.Summary().split(QLatin1Char('\n'));
        // One line for the count, MaxListed for failures and one for the rest, which makes
        // MaxListed + 2. The file marked as done is no longer among the failures, so the list
        // begins with f1.
        QCOMPARE(lines.size(), static_cast<qsizetype>(sealwick::FileQueue::MaxListed + 2));
        QCOMPARE(lines.front(), QStringLiteral("1 of %1 files encrypted.").arg(names.size()));
        QCOMPARE(lines.at(1), QStringLiteral("/q/f1: failed"));
        QCOMPARE(lines.back(), QStringLiteral("... and 1 more."));
    }

    // Enter decrypts a queue only when every file in it is named as an encrypted one.
    void returnInPassphraseWithAQueue_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("summary");
        // None of these files exists, so either command ends with 0 of 2. The word at the end of
        // the first line tells which of the two Enter ran.
        QTest::newRow("all encrypted") << QStringList{"@/x.DPc", "@/y.dpc"} << "0 of 2 files decrypted.";
        QTest::newRow("one plain") << QStringList{"@/x.DPc", "@/missing.txt"} << "0 of 2 files encrypted.";
    }
    void returnInPassphraseWithAQueue()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, summary);
        Fixture f;
        f.Start();
        for (QString& file : files) {
            file = f.Path(file);
        }
        f.logic.DropFileTarget1Drop(files);
        f.view.SetText(Box::CPassphraseBox, StrongPass);
        f.view.SetText(Box::confirm, StrongPass);
        f.view.replaceAnswers = {sealwick::ReplaceAnswer::NoToAll};
        f.logic.PassphraseReturnPressed();
        QCOMPARE(f.view.shown.size(), size_t{1});
        // Only the start is compared, since a line for each failed file follows it.
        QVERIFY2(f.view.shown.front().text.startsWith(summary), qPrintable(f.view.shown.front().text));
    }

    // A file manager's "Encrypt" or "Decrypt" entry chooses the command for the files it hands over,
    // whatever their names say: the out names proposed, what Enter runs, and the pass phrase to type.
    void directionChosenAtStart_data()
    {
        QTest::addColumn<sealwick::Direction>("direction");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("written"); // by Enter; empty: nothing
        QTest::addColumn<QString>("shown");   // the message Enter ends with, or its start
        const QString queueOut = QString::fromLatin1(sealwick::texts::QueueOut.defaultText);
        using sealwick::Direction;
        QTest::newRow("encrypt an encrypted file again")
            << Direction::Encrypt << QStringList{"@/enc.DPc"} << "@/enc.DPc.DPc"
            << "@/enc.DPc.DPc"
            << "File encrypted";
        // The chosen command holds although the name looks plain, so Enter tries to open the file
        // and reports the pass phrase. The proposed out name is still formed by adding .DPc.
        QTest::newRow("decrypt a name without .DPc")
            << Direction::Decrypt << QStringList{"@/plain.txt"} << "@/plain.txt.DPc"
            << ""
            << "Incorrect passphrase";
        QTest::newRow("encrypt a queue of encrypted files")
            << Direction::Encrypt << QStringList{"@/enc.DPc", "@/b.dpc"} << queueOut << "@/b.dpc.DPc"
            << "2 of 2 files encrypted.";
        // The command is forced on the whole queue, but a name without .DPc still gives no out
        // name in a queue. So plain.txt fails and enc.DPc is decrypted.
        QTest::newRow("decrypt a queue with a plain file")
            << Direction::Decrypt << QStringList{"@/enc.DPc", "@/plain.txt"} << queueOut << "@/enc"
            << "1 of 2 files decrypted.";
    }
    void directionChosenAtStart()
    {
        QFETCH(sealwick::Direction, direction);
        QFETCH(QStringList, files);
        QFETCH(QString, out);
        QFETCH(QString, written);
        QFETCH(QString, shown);
        Fixture f;
        // The first logic fills the cipher list, which Select and Encrypted need to prepare the
        // files. The start under test is then made with a second logic on the same view.
        f.Start();
        f.Select(QStringLiteral("Twofish"));
        f.Encrypted(f.Path("@/plain.txt"), f.Path("@/enc.DPc"), StrongPass.toStdString());
        WriteFile(f.Path("@/b.dpc"), "x");
        for (QString& file : files) {
            file = f.Path(file);
        }
        MainLogic started(f.view);
        f.view.logic = &started;
        started.FormCreate(files, direction);
        QCOMPARE(f.view.Text(Box::COutFileBox), f.Path(out));
        // With the files and the command settled, the pass phrase is all that is left to type, so
        // the focus goes there.
        QCOMPARE(f.view.focused, std::optional<Box>(Box::CPassphraseBox));
        QCOMPARE(f.view.enterEncrypts, std::optional<bool>(direction == sealwick::Direction::Encrypt));
        f.view.SetText(Box::CPassphraseBox, StrongPass);
        f.view.SetText(Box::confirm, StrongPass);
        started.PassphraseReturnPressed();
        if (!written.isEmpty()) {
            QVERIFY2(QFileInfo::exists(f.Path(written)), qPrintable(written));
        }
        // In no row may plain.txt end up encrypted: it is handed over only with Decrypt, and a
        // fallback to the rule by names would encrypt it here.
        QVERIFY(!QFileInfo::exists(f.Path("@/plain.txt.DPc")));
        QVERIFY(!f.view.shown.empty());
        QVERIFY2(f.view.shown.back().text.startsWith(shown), qPrintable(f.view.shown.back().text));
        f.view.logic = &f.logic;
    }

    // The direction holds for the files handed over only: other files, typed, dropped or browsed
    // to, are proposed by their names again.
    void directionEndsWithOtherFiles_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("typed") << 0;
        QTest::newRow("dropped") << 1;
        QTest::newRow("browsed") << 2;
    }
    void directionEndsWithOtherFiles()
    {
        QFETCH(int, how);
        Fixture f;
        WriteFile(f.Path("@/enc.DPc"), "x");
        WriteFile(f.Path("@/other.DPc"), "x");
        MainLogic started(f.view);
        f.view.logic = &started;
        started.FormCreate({f.Path("@/enc.DPc")}, sealwick::Direction::Encrypt);
        // Shows first that the direction is in force: going by the name, the proposal would be
        // "@/enc".
        QCOMPARE(f.view.Text(Box::COutFileBox), f.Path("@/enc.DPc.DPc"));
        const QString other = f.Path("@/other.DPc");
        switch (how) {
        case 0:
            // Typed, dropped and browsed files come in by different handlers, and each of them has
            // to drop the direction. If one kept it, the proposal below would be
            // "@/other.DPc.DPc".
            f.view.Type(Box::CInFileBox, other);
            break;
        case 1:
            started.DropFileTarget1Drop({other});
            break;
        default:
            f.view.openChoice = QStringList{other};
            started.CInBrowseBtnClick();
            break;
        }
        QCOMPARE(f.view.Text(Box::COutFileBox), f.Path("@/other"));
        QVERIFY(started.Describe().startsWith(QLatin1String("decrypt\n")));
        QCOMPARE(f.view.enterEncrypts, std::optional<bool>(false));
        f.view.logic = &f.logic;
    }

    // The launcher's "Encrypt files…" and "Decrypt files…" hand over no files: the open dialog asks
    // for them, and they take the command chosen. A start without a command asks for nothing.
    void startForACommandWithoutFiles_data()
    {
        QTest::addColumn<sealwick::Direction>("direction");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<bool>("encrypts");
        const QString queueOut = QString::fromLatin1(sealwick::texts::QueueOut.defaultText);
        using sealwick::Direction;
        QTest::newRow("encrypt") << Direction::Encrypt << QStringList{"@/enc.DPc"} << "@/enc.DPc"
                                 << "@/enc.DPc.DPc" << true;
        // Neither b.txt nor, in the row above, enc.DPc exists on the disk. The names picked are
        // enough for the boxes and the proposals.
        QTest::newRow("decrypt") << Direction::Decrypt << QStringList{"@/plain.txt", "@/b.txt"}
                                 << "\"plain.txt\" \"b.txt\"" << queueOut << false;
        // The dialog has an answer ready in this row too, so an in box that stays empty proves
        // that it was not opened. With nothing chosen, Enter stands for Encrypt.
        QTest::newRow("no command") << Direction::ByName << QStringList{"@/enc.DPc"} << ""
                                    << "" << true;
    }
    void startForACommandWithoutFiles()
    {
        QFETCH(sealwick::Direction, direction);
        QFETCH(QStringList, chosen);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(bool, encrypts);
        Fixture f;
        for (QString& file : chosen) {
            file = f.Path(file);
        }
        f.view.openChoice = chosen;
        MainLogic started(f.view);
        f.view.logic = &started;
        started.FormCreate({}, direction);
        // A step of its own after FormCreate, since the start itself only notes the command. The
        // chosen files then go through the direction that FormCreate was given.
        started.ChooseStartFiles();
        QCOMPARE(f.view.Text(Box::CInFileBox), f.Path(in));
        QCOMPARE(f.view.Text(Box::COutFileBox), f.Path(out));
        QCOMPARE(f.view.enterEncrypts, std::optional<bool>(encrypts));
        f.view.logic = &f.logic;
    }

private:
    // The rows of the check tables: boxes as the user left them, the message and the focus.
    static void CheckRows(bool encrypt)
    {
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Box>("focus");
        QTest::addColumn<bool>("selectAll");
        const auto row = [](const char* name, const char* pass, const char* confirm, const char* in, const char* out,
                            const char* message, Box focus, bool selectAll = false) {
            QTest::newRow(name) << QString::fromLatin1(pass) << QString::fromLatin1(confirm) << QString::fromLatin1(in)
                                << QString::fromLatin1(out) << QString::fromLatin1(message) << focus << selectAll;
        };

        const Box in = Box::CInFileBox;
        const Box out = Box::COutFileBox;
        const Box pass = Box::CPassphraseBox;
        const Box confirmBox = Box::confirm;
        const char* different = "The out filename must be different from the in filename";
        const char* notEqual = "Password are not equal.";
        const char* confirmIt = "Please confirm the password";
        if (encrypt) {
            // With all boxes empty several checks would fail, so this row shows which one comes
            // first: the pass phrase for Encrypt, the in-file for Decrypt in the other branch.
            row("all empty", "", "", "", "", "Please enter a password", pass);
            row("no confirmation", "pw", "", "@/plain.txt", "@/o", confirmIt, confirmBox);
            row("no out file", "pw", "pw", "@/plain.txt", "", "Please enter an out filename", out);
        } else {
            row("all empty", "", "", "", "", "Please enter an in filename", in);
            row("no confirmation", "pw", "", "@/plain.txt", "@/o", confirmIt, confirmBox);
            // A confirmation without a pass phrase counts as a mismatch in Decrypt, and the focus
            // goes to the pass-phrase box with its text selected.
            row("confirmation without pass phrase", "", "pw", "@/plain.txt", "@/o", notEqual, pass, true);
            row("no out file", "pw", "pw", "@/plain.txt", "", "Unable to open then out file", out);
        }
        row("no in file", "pw", "pw", "", "@/o", "Please enter an in filename", in);
        row("confirmation in other letter case", "pw", "PW", "@/plain.txt", "@/o", notEqual, pass, true);
        // Decrypt selects the out-file's text as well.
        const bool select = !encrypt;
        row("same text", "pw", "pw", "@/plain.txt", "@/plain.txt", different, out, select);
        // Neither name exists, so there is no file on the disk to compare. Equal texts have to be
        // enough.
        row("same text, no such file", "pw", "pw", "@/none", "@/none", different, out, select);
        row("relative and full name", "pw", "pw", "plain.txt", "@/plain.txt", different, out, select);
        row("symbolic link", "pw", "pw", "@/plain.txt", "@/link.txt", different, out, select);
        // Two names of equal rank for one file: no link can be followed here, so only the identity
        // of the file on disk shows that writing the one would destroy the other.
        row("hard link", "pw", "pw", "@/hard.txt", "@/plain.txt", different, out, select);
    }

    void RunCheck(bool encrypt)
    {
        QFETCH(QString, pass);
        QFETCH(QString, confirm);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QString, message);
        QFETCH(Box, focus);
        QFETCH(bool, selectAll);

        Fixture f;
        f.Start();
        // The row with the bare "plain.txt" needs this: from another folder the name would lead to
        // a different file, or to none, and would not equal the full one.
        QDir::setCurrent(f.dir.path());
        f.Fill(pass, confirm, in, out);
        if (encrypt) {
            f.logic.CEncryptBtnClick();
        } else {
            f.logic.CDecryptBtnClick();
        }
        CompareShown(f.view, BoxKind::Information, message);
        QCOMPARE(f.view.focused, std::optional<Box>(focus));
        QCOMPARE(f.view.selectedAll, selectAll);
        // Nothing was run: the plain file is untouched and nothing new appeared.
        QCOMPARE(ReadFile(f.Path("@/plain.txt")), PlainContent());
        // The three are plain.txt and its two links, since a listing of files includes links that
        // lead to files. A fourth would be an output or a working file of a command that should
        // have stopped at its check.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files).size(), 3);
        QVERIFY(!f.view.makeSfxEnabled);
    }

    // Filled by init and used by cleanup, so it holds the folder from before the current row.
    QString startFolder;
};

// Makes a main function with an application object that needs no screen; the view is a fake, so no
// window system is called for. The class is declared in a source file, which is why the generated
// meta-object code is included below it.
QTEST_GUILESS_MAIN(TestMainLogic)
#include "test_main_logic.moc"
