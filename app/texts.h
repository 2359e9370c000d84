// The main window's and the builder's texts. Those in sealwick::texts can be replaced through
// Language.cfg: each carries its section, its key and the English text used when the file or the
// entry is missing. Those in sealwick::fixedtexts are the program's own and never replaced.
#pragma once

namespace sealwick::texts {

struct LanguageText {
    const char* section;
    const char* key;
    const char* defaultText;
};

// Captions, looked up once when the main window is created. Each "&" letter is unique in the window,
// so Alt and a letter never reaches a control other than the one the user meant.
inline constexpr LanguageText MakeSfx{"Program", "Make_SFX", "&Make Sfx"};
inline constexpr LanguageText InFile{"Program", "In_File", "&In_File"};
inline constexpr LanguageText OutFile{"Program", "Out_File", "&Out_File"};
inline constexpr LanguageText Algorithm{"Program", "Algorithm", "&Algorithm"};
inline constexpr LanguageText Password{"Program", "Password", "&Password"};
inline constexpr LanguageText Confirm{"Program", "Confirm", "Co&nfirm"};
inline constexpr LanguageText Info{"Program", "Info", "In&fo"};
inline constexpr LanguageText Close{"Program", "Close", "&Close"};
inline constexpr LanguageText Encrypt{"Program", "Encrypt", "&Encrypt"};
inline constexpr LanguageText Decrypt{"Program", "Decrypt", "&Decrypt"};
inline constexpr LanguageText EncDec{"Program", "Enc_Dec", "Encrypt / Decrypt"};
// The two browse buttons have no caption: this is their name for screen readers and their tool tip.
inline constexpr LanguageText BrowseIn{"Program", "Browse_In", "Choose the in file"};
inline constexpr LanguageText BrowseOut{"Program", "Browse_Out", "Choose the out file"};
// What a screen reader says about each control after its name.
inline constexpr LanguageText InFileHint{
    "Program", "In_File_Hint", "The file to encrypt or decrypt. Drop a file here, or choose one with Ctrl+O."};
inline constexpr LanguageText OutFileHint{"Program", "Out_File_Hint",
                                          "The file to write, other than the in file. Choose one with Ctrl+S."};
inline constexpr LanguageText BrowseInHint{"Program", "Browse_In_Hint",
                                           "Opens a dialog to choose the file to encrypt or decrypt."};
inline constexpr LanguageText BrowseOutHint{"Program", "Browse_Out_Hint",
                                            "Opens a dialog to choose the file to write."};
inline constexpr LanguageText AlgorithmHint{"Program", "Algorithm_Hint",
                                            "The cipher. Decrypt finds the one the file was encrypted with."};
inline constexpr LanguageText PasswordHint{
    "Program", "Password_Hint", "The pass phrase. Enter runs Decrypt for a .DPc in file and Encrypt otherwise."};
inline constexpr LanguageText ConfirmHint{"Program", "Confirm_Hint", "The pass phrase again, to catch a typing error."};
inline constexpr LanguageText EncryptHint{"Program", "Encrypt_Hint", "Encrypts the in file into the out file."};
inline constexpr LanguageText DecryptHint{"Program", "Decrypt_Hint", "Decrypts the in file into the out file."};
inline constexpr LanguageText MakeSfxHint{
    "Program", "Make_SFX_Hint", "Turns the encrypted file into a self-extracting program. Needs Blowfish or Twofish."};
inline constexpr LanguageText InfoHint{"Program", "Info_Hint", "Shows the version and the makers' addresses."};
inline constexpr LanguageText CloseHint{"Program", "Close_Hint", "Closes SEALWICK."};
// The title of the information box, and the progress dialog of a long run.
inline constexpr LanguageText Information{"Program", "Information", "Information"};
inline constexpr LanguageText Progress{"Program", "Progress", "Working on the file..."};
inline constexpr LanguageText Cancel{"Program", "Cancel", "Cancel"};
// One %d: the key size in bits. Read again on every change of the algorithm.
inline constexpr LanguageText KeySize{"Program", "Key_Size", "%d Bit Key size"};

// Messages, looked up each time they are shown.
inline constexpr LanguageText InputOutput{"Message", "INPUT_OUTPUT", "Input and Outfile are equal. Please changed it."};
inline constexpr LanguageText EnterPassword{"Message", "Enter_Password", "Please enter a password"};
inline constexpr LanguageText ConfirmPassword{"Message", "Confirm_Password", "Please confirm the password"};
inline constexpr LanguageText PassEqual{"Message", "Pass_Equal", "Password are not equal."};
inline constexpr LanguageText EnterInfile{"Message", "Enter_Infile", "Please enter an in filename"};
inline constexpr LanguageText EnterOutfile{"Message", "Enter_Outfile", "Please enter an out filename"};
inline constexpr LanguageText Different{"Message", "Different",
                                        "The out filename must be different from the in filename"};
inline constexpr LanguageText UnableOpen{"Message", "Unable_Open", "Unable to open the in file"};
inline constexpr LanguageText UnableOut{"Message", "Unable_Out", "Unable to open then out file"};
inline constexpr LanguageText FileEncrypt{"Message", "File_Encrypt", "File encrypted"};
inline constexpr LanguageText IncorrectPass{"Message", "Incorrect_Pass", "Incorrect passphrase"};
inline constexpr LanguageText FileDecrypt{"Message", "File_decrypt", "File decrypted"};
// A message that lives in section "Program".
inline constexpr LanguageText OutExists{"Program", "out_exists", "Sorry output file exits. Rename the source file"};
// The same key as FileEncrypt with another default: a file that sets it changes both messages.
inline constexpr LanguageText SfxDone{"Message", "File_Encrypt", "File encrypted sucessfully"};
// One %s, given "Blowfish/Twofish".
inline constexpr LanguageText OnlyBlow{"Message", "only_blow", "In this version only for %s"};
// Decrypt found the file's cipher to be another than the one selected; one %s, the cipher's name.
inline constexpr LanguageText CipherFound{"Message", "Cipher_Found",
                                          "The file was encrypted with %s. This cipher is now selected."};
// Encrypt with a pass phrase a graphics card guesses within a day; one %s, "cracked in seconds on a
// graphics card" and the like. The answer No is the default.
inline constexpr LanguageText WeakPass{"Message", "Weak_Pass", "This pass phrase would be %s. Encrypt with it anyway?"};
// Messages beyond the original set.
inline constexpr LanguageText Cancelled{"Message", "Cancelled",
                                        "The operation was cancelled. No out file was written."};
inline constexpr LanguageText SameFile{
    "Message", "Same_File", "The in file and the out file are the same file. Please choose another out file."};
inline constexpr LanguageText NotEncrypted{"Message", "Not_Encrypted",
                                           "The in file is not an encrypted file: it is shorter than 32 bytes."};
inline constexpr LanguageText NameTooLong{
    "Message", "Name_Too_Long",
    "The out file's name is too long for a self-extracting program: with \".dpa\" it must fit in 200 bytes."};
// %1 the text from Language.cfg, %2 its key, %3 the placeholder it must hold.
inline constexpr LanguageText BadFormat{
    "Message", "Bad_Format",
    "The text \"%1\" of \"%2\" in Language.cfg cannot be used: it must hold exactly one %3 and no other placeholder."};
inline constexpr LanguageText UnknownError{"Message", "Unknown_Error", "An unexpected error ended the command."};
// %1 the folder's name.
inline constexpr LanguageText IsFolder{
    "Message", "Is_Folder", "\"%1\" is a folder. SEALWICK encrypts and decrypts single files: choose a file in it."};

// Asked before an out file is replaced, No the default; %1 the out file's name.
inline constexpr LanguageText ReplaceOut{"Message", "Replace_Out", "\"%1\" already exists. Replace it?"};
// The out file's name was taken while the run went on; %1 the name.
inline constexpr LanguageText OutTaken{"Message", "Out_Taken",
                                       "\"%1\" appeared while SEALWICK was working and was kept. Nothing was written."};
// The out file's name holds a socket or a block device; %1 the name.
inline constexpr LanguageText NotAFile{
    "Message", "Not_A_File",
    "\"%1\" is not a file SEALWICK can write (a socket or a block device). Choose another out file."};
// Make SFX: the encrypted file does not open with the stub's cipher (%1) under the pass phrase.
inline constexpr LanguageText SfxWrongCipher{
    "Message", "Sfx_Wrong_Cipher",
    "The encrypted file does not open with %1 under this pass phrase. No program was built; the encrypted file "
    "was kept."};
// The same when another cipher (%2) opens it.
inline constexpr LanguageText SfxOtherCipher{
    "Message", "Sfx_Other_Cipher",
    "The encrypted file was made with %2, not %1. No program was built; the encrypted file was kept. Encrypt "
    "with %1 to make a self-extracting program."};
// Make SFX built the program, but the encrypted file (%1) changed meanwhile and was not removed.
inline constexpr LanguageText SfxKept{
    "Message", "Sfx_Kept",
    "The program was built. \"%1\" changed while it was being built and was kept: the program carries the "
    "version read before."};
// Asked before Decrypt writes plain text under a name ending in .DPc, which would pass it off as an
// encrypted file; No the default. %1 the out file's name.
inline constexpr LanguageText PlainAsEncrypted{
    "Message", "Plain_As_Encrypted",
    "\"%1\" ends in .DPc, the mark of an encrypted file, but Decrypt writes the plain text. Write it under this "
    "name anyway?"};

// Several files at once. The progress caption: %1 the file's place in the queue, %2 the number of
// files, %3 its name.
inline constexpr LanguageText QueueProgress{"Program", "Queue_Progress", "File %1 of %2: %3"};
// The out-file box while a queue is loaded.
inline constexpr LanguageText QueueOut{"Program", "Queue_Out", "Beside each in file, .DPc added or taken off"};
// The summary's first line: %1 the files done, %2 the files in the queue.
inline constexpr LanguageText QueueEncrypted{"Message", "Queue_Encrypted", "%1 of %2 files encrypted."};
inline constexpr LanguageText QueueDecrypted{"Message", "Queue_Decrypted", "%1 of %2 files decrypted."};
// Why a file of a queue was not done: its out file exists and the user said No (%1 its name)...
inline constexpr LanguageText QueueKept{"Message", "Queue_Kept", "\"%1\" already exists and was kept."};
// ... its name to decrypt does not end in .DPc ...
inline constexpr LanguageText QueueNoOut{
    "Message", "Queue_No_Out", "Its name does not end in .DPc, so no out file name follows from it. Decrypt it alone."};
// ... its out name ends in .DPc and the user would not have plain text written there (%1 that name) ...
inline constexpr LanguageText QueuePlainKept{
    "Message", "Queue_Plain_Kept", "Not decrypted: \"%1\" ends in .DPc and would pass for an encrypted file."};
// ... or a Cancel came before its turn.
inline constexpr LanguageText QueueNotStarted{"Message", "Queue_Not_Started", "Not started: the run was cancelled."};
// The summary lists the first files that were not done; %1 how many more were not.
inline constexpr LanguageText QueueMore{"Message", "Queue_More", "... and %1 more."};

// The choice beside Make SFX: the system the self-extracting program is made for.
inline constexpr LanguageText SfxForLinux{"Program", "Sfx_Linux", "For Linux"};
inline constexpr LanguageText SfxForWindows{"Program", "Sfx_Windows", "For Windows"};
inline constexpr LanguageText SfxSystemHint{"Program", "Sfx_System_Hint",
                                            "The system the self-extracting program is made to run on."};

// Make SFX: the program's stub would refuse the name the encrypted file gives it.
inline constexpr LanguageText SfxNameUnusable{
    "Message", "Sfx_Name_Unusable",
    "A self-extracting program cannot restore the file under this name (nothing before .DPc, a control "
    "character, or a name Windows keeps for a device). No program was built; the encrypted file was kept. "
    "Rename it first."};
// Decrypt of a program whose carried name its stub would refuse.
inline constexpr LanguageText CarriedNameUnusable{
    "Message", "Carried_Name_Unusable",
    "The program carries a file name that cannot be restored safely (a control character, or a name that leads "
    "out of its folder). Type an out file name."};

// Accessibility: what a screen reader says for the controls that show no caption of their own, and
// the label of the system choice beside Make SFX.
inline constexpr LanguageText EyeName{"Program", "Eye_Name", "Show the pass phrase"};
inline constexpr LanguageText EyeHint{"Program", "Eye_Hint",
                                      "Shows what was typed in both pass-phrase boxes, or hides it again."};
inline constexpr LanguageText StrengthName{"Program", "Strength_Name", "Pass phrase strength"};
inline constexpr LanguageText StrengthHint{"Program", "Strength_Hint",
                                           "How long one graphics card would need to guess the pass phrase."};
inline constexpr LanguageText PictureName{"Program", "Picture_Name", "SEALWICK: a padlock pressed into a wax seal"};
inline constexpr LanguageText SfxSystem{"Program", "Sfx_System", "Sys&tem"};

// Remembered choices and the word when a long run ends. The check box in the about box, and what a
// screen reader says of it.
inline constexpr LanguageText Remember{"Program", "Remember", "Remember folders and cipher"};
inline constexpr LanguageText RememberHint{
    "Program", "Remember_Hint",
    "Keeps the last folder of each file dialog and the last cipher for the next start, in sealwick.conf. Never a "
    "pass phrase or a file name."};
// The desktop notification: %1 the plain file's name (one file) or how many files were done...
inline constexpr LanguageText NoticeEncrypted{"Message", "Notice_Encrypted", "%1 encrypted"};
inline constexpr LanguageText NoticeDecrypted{"Message", "Notice_Decrypted", "%1 decrypted"};
inline constexpr LanguageText NoticeFilesEncrypted{"Message", "Notice_Files_Encrypted", "%1 files encrypted"};
inline constexpr LanguageText NoticeFilesDecrypted{"Message", "Notice_Files_Decrypted", "%1 files decrypted"};
// ... or, for one file that failed, %1 its name and %2 why.
inline constexpr LanguageText NoticeNotEncrypted{"Message", "Notice_Not_Encrypted", "%1 was not encrypted: %2"};
inline constexpr LanguageText NoticeNotDecrypted{"Message", "Notice_Not_Decrypted", "%1 was not decrypted: %2"};
// The window's remaining texts: question title, tool tips, file filter, strength, about box, stubs.
// The title of the boxes that ask Yes or No.
inline constexpr LanguageText QuestionTitle{"Program", "Question_Title", "Confirm"};
// The eye in the pass-phrase box, by what a click on it does.
inline constexpr LanguageText ShowPass{"Program", "Show_Pass", "Show the pass phrase"};
inline constexpr LanguageText HidePass{"Program", "Hide_Pass", "Hide the pass phrase"};
// The key-size label gives the cipher's largest key; what the file really carries is this.
inline constexpr LanguageText KeySizeHint{
    "Program", "Key_Size_Hint",
    "The key is the 160-bit SHA-1 digest of the pass phrase, padded to 256 bits with 0xFF bytes (Triple DES takes "
    "its first 192 bits), whatever size the label names."};
// The file dialogs' one filter; the window adds its pattern " (*)".
inline constexpr LanguageText AllFiles{"Program", "All_Files", "All Files"};
// The strength bar and the weak pass-phrase question; %1 one of the time spans below.
inline constexpr LanguageText CrackedOnGpu{"Program", "Cracked_Gpu", "cracked %1 on a graphics card"};
inline constexpr LanguageText CrackedOnCore{"Program", "Cracked_Core", "cracked %1 on one processor core"};
inline constexpr LanguageText TimeInstantly{"Program", "Time_Instantly", "instantly"};
inline constexpr LanguageText TimeSeconds{"Program", "Time_Seconds", "in seconds"};
inline constexpr LanguageText TimeMinutes{"Program", "Time_Minutes", "in minutes"};
inline constexpr LanguageText TimeHours{"Program", "Time_Hours", "in hours"};
inline constexpr LanguageText TimeDays{"Program", "Time_Days", "in days"};
inline constexpr LanguageText TimeMonths{"Program", "Time_Months", "in months"};
inline constexpr LanguageText TimeYears{"Program", "Time_Years", "in years"};
inline constexpr LanguageText TimeCenturies{"Program", "Time_Centuries", "in centuries"};
// The strength library's time spans, shortest first.
inline constexpr const LanguageText* TimeSpanTexts[] = {&TimeInstantly, &TimeSeconds, &TimeMinutes, &TimeHours,
                                                        &TimeDays,      &TimeMonths,  &TimeYears,   &TimeCenturies};
// The about box. %1 the version; the credit is translated only while the build keeps this one.
inline constexpr LanguageText AboutTitle{"Program", "About_Title", "About"};
inline constexpr LanguageText AboutVersion{"Program", "About_Version", "Version %1"};
inline constexpr LanguageText AboutCredit{"Program", "About_Credit", "Made by the SEALWICK developers"};
inline constexpr LanguageText AboutHomepage{"Program", "About_Homepage", "Homepage:"};
inline constexpr LanguageText AboutEmail{"Program", "About_Email", "Email:"};
inline constexpr LanguageText AboutOk{"Program", "About_OK", "OK"};
// Make SFX: the copied program cannot be opened to write its name field and payload.
inline constexpr LanguageText BlowfishStubNotFound{"Message", "Blowfish_Stub_Missing", "BlowFish.BIN not FOUND"};
inline constexpr LanguageText TwofishStubNotFound{"Message", "Twofish_Stub_Missing", "TwoFish.BIN not FOUND"};
// Make SFX, when the stub was found but the program cannot be written: %1 the program's name, %2 the
// system's reason (a read-only folder, a path through a file).
inline constexpr LanguageText SfxUnableOut{"Message", "Sfx_Unable_Out",
                                           "The program \"%1\" cannot be written: %2. The encrypted file is kept."};

// Every text above, in the order of the README's table; the shipped translations give each of them.
// clang-format off
inline constexpr const LanguageText* All[] = {
    &MakeSfx,         &InFile,          &OutFile,        &Algorithm,     &Password,         &Confirm,
    &Info,            &Close,           &Encrypt,        &Decrypt,       &EncDec,           &BrowseIn,
    &BrowseOut,       &InFileHint,      &OutFileHint,    &BrowseInHint,  &BrowseOutHint,    &AlgorithmHint,
    &PasswordHint,    &ConfirmHint,     &EncryptHint,    &DecryptHint,   &MakeSfxHint,      &InfoHint,
    &CloseHint,       &Information,     &Progress,       &Cancel,        &KeySize,          &InputOutput,
    &EnterPassword,   &ConfirmPassword, &PassEqual,      &EnterInfile,   &EnterOutfile,     &Different,
    &UnableOpen,      &UnableOut,       &FileEncrypt,    &IncorrectPass, &FileDecrypt,      &OutExists,
    &OnlyBlow,        &CipherFound,     &WeakPass,       &Cancelled,     &SameFile,         &NotEncrypted,
    &NameTooLong,     &BadFormat,       &UnknownError,   &IsFolder,      &ReplaceOut,       &OutTaken,
    &NotAFile,        &SfxWrongCipher,  &SfxOtherCipher, &SfxKept,       &PlainAsEncrypted, &QueueProgress,
    &QueueOut,        &QueueEncrypted,  &QueueDecrypted, &QueueKept,     &QueueNoOut,       &QueuePlainKept,
    &QueueNotStarted, &QueueMore,       &SfxForLinux,    &SfxForWindows, &SfxSystemHint,    &SfxNameUnusable,
    &CarriedNameUnusable, &EyeName,     &EyeHint,        &StrengthName,  &StrengthHint,     &PictureName,
    &SfxSystem,       &Remember,        &RememberHint,   &NoticeEncrypted, &NoticeDecrypted,
    &NoticeFilesEncrypted, &NoticeFilesDecrypted, &NoticeNotEncrypted, &NoticeNotDecrypted,
    &QuestionTitle,   &ShowPass,        &HidePass,       &KeySizeHint,   &AllFiles,         &CrackedOnGpu,
    &CrackedOnCore,   &TimeInstantly,   &TimeSeconds,    &TimeMinutes,   &TimeHours,        &TimeDays,
    &TimeMonths,      &TimeYears,       &TimeCenturies,  &AboutTitle,    &AboutVersion,     &AboutCredit,
    &AboutHomepage,   &AboutEmail,      &AboutOk,        &BlowfishStubNotFound, &TwofishStubNotFound,
    &SfxUnableOut,
};
// clang-format on

} // namespace sealwick::texts

namespace sealwick::fixedtexts {

inline constexpr const char* WindowCaption = "SEALWICK";
// The key-size label until the user first picks a cipher (Blowfish's 448 bits).
inline constexpr const char* InitialKeySize = "448 Bit Key size";
inline constexpr const char* OnlyBlowArgument = "Blowfish/Twofish";

} // namespace sealwick::fixedtexts
