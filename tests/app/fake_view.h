// A view without a screen for MainLogic: boxes and captions are plain texts, the dialogs answer
// what the test set up, and every box shown is recorded instead of waiting for a click.
#pragma once

#include "main_logic.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace sealwick::test {

enum class BoxKind { Information, Plain, Error };

struct ShownBox {
    BoxKind kind;
    QString text;
};

class FakeView : public MainView {
public:
    MainLogic* logic = nullptr; // gets CInFileBoxChange when the in-file text changes

    std::map<Box, QString> boxes;
    std::set<Box> typed; // the boxes the user typed into since their text was last set
    std::map<Caption, QString> captions;
    std::map<Caption, QString> descriptions;
    QStringList algorithms;
    int index = -1;
    bool makeSfxEnabled = false;
    SfxSystem sfxSystem = SfxSystem::ssLinux;
    QStringList sfxSystemTexts;            // Linux's, Windows's, the description
    std::optional<QStringList> openChoice; // nullopt: the user cancels
    std::optional<QString> saveChoice;
    // The folder each open and save dialog was asked to open in, in turn (empty: where it was).
    QStringList openFolders;
    QStringList saveFolders;
    // Whether one of the tool's windows is in front, and the desktop notifications sent.
    bool active = true;
    QStringList notices;
    std::vector<ShownBox> shown;
    std::optional<Box> focused;
    bool selectedAll = false;
    int aboutShown = 0;
    // The answer the progress callback hands the file procedure; false cancels the run.
    bool continueRun = true;
    // The questions asked, and the answer each gets.
    std::vector<QString> questions;
    bool confirmAnswer = true;
    // The queue's replace questions, and the answers given in turn (No once they run out).
    std::vector<QString> replaceQuestions;
    std::vector<ReplaceAnswer> replaceAnswers;
    bool queueShown = false;
    std::optional<bool> enterEncrypts; // the command marked as Enter's
    // The captions of the queue's steps as they started, and the step during which the user
    // cancels (none when unset).
    QStringList stepCaptions;
    std::optional<size_t> cancelAtStep;
    // The strength bar as last shown.
    int strengthPercent = -1;
    bool strengthWeak = false;
    QString strengthText;
    // When set, the file work is not run and this is raised instead, as a failing run would.
    std::optional<std::string> failRunWith;
    // Called once at the run's first progress report, for what happens while it runs.
    std::function<void()> duringRun;

    [[nodiscard]] QString Text(Box box) const override
    {
        const auto found = boxes.find(box);
        return found == boxes.end() ? QString() : found->second;
    }
    void SetText(Box box, const QString& text) override { Change(box, text, false); }
    // As a QLineEdit does, the box is counted as typed into by the time it tells of the change.
    void Change(Box box, const QString& text, bool byUser)
    {
        const QString old = Text(box);
        boxes[box] = text;
        if (byUser) {
            typed.insert(box);
        } else {
            typed.erase(box);
        }
        if (box == Box::CInFileBox && old != text && logic != nullptr) {
            logic->CInFileBoxChange();
        }
        if (box == Box::CPassphraseBox && old != text && logic != nullptr) {
            logic->CPassphraseBoxChange();
        }
    }
    [[nodiscard]] bool Typed(Box box) const override { return typed.contains(box); }
    // The user types text into the box, replacing what stood there.
    void Type(Box box, const QString& text) { Change(box, text, true); }
    void FocusBox(Box box, bool selectAll) override
    {
        focused = box;
        selectedAll = selectAll;
    }
    void SetCaption(Caption control, const QString& text) override { captions[control] = text; }
    void SetDescription(Caption control, const QString& text) override { descriptions[control] = text; }
    void AddAlgorithm(const QString& name) override { algorithms.append(name); }
    void SetSfxSystemTexts(const QString& forLinux, const QString& forWindows, const QString& description) override
    {
        sfxSystemTexts = {forLinux, forWindows, description};
    }
    [[nodiscard]] SfxSystem SfxSystemChoice() const override { return sfxSystem; }
    [[nodiscard]] int AlgorithmIndex() const override { return index; }
    void SetAlgorithmIndex(int newIndex) override { index = newIndex; }
    [[nodiscard]] QString AlgorithmText() const override
    {
        return index >= 0 && index < algorithms.size() ? algorithms.at(index) : QString();
    }
    void SetMakeSfxEnabled(bool enabled) override { makeSfxEnabled = enabled; }
    [[nodiscard]] std::optional<QStringList> RunOpenDialog(const QString& folder) override
    {
        openFolders.append(folder);
        return openChoice;
    }
    [[nodiscard]] std::optional<QString> RunSaveDialog(const QString& folder) override
    {
        saveFolders.append(folder);
        return saveChoice;
    }
    void InformationBox(const QString& text) override { shown.push_back({BoxKind::Information, text}); }
    void PlainBox(const QString& text) override { shown.push_back({BoxKind::Plain, text}); }
    void ErrorBox(const QString& text) override { shown.push_back({BoxKind::Error, text}); }
    void ShowAbout() override { ++aboutShown; }
    [[nodiscard]] bool ConfirmBox(const QString& text) override
    {
        questions.push_back(text);
        return confirmAnswer;
    }
    [[nodiscard]] ReplaceAnswer AskReplace(const QString& text) override
    {
        const size_t asked = replaceQuestions.size();
        replaceQuestions.push_back(text);
        return asked < replaceAnswers.size() ? replaceAnswers[asked] : ReplaceAnswer::No;
    }
    void SetQueueShown(bool on) override { queueShown = on; }
    void ShowEnterCommand(bool encrypt) override { enterEncrypts = encrypt; }
    void ShowStrength(int percent, bool weak, const QString& text, const QString&) override
    {
        strengthPercent = percent;
        strengthWeak = weak;
        strengthText = text;
    }
    FileCryptResult RunFileWork(const FileWork& work) override
    {
        if (failRunWith) {
            throw FileIoError(*failRunWith);
        }
        return work([this](uint64_t, uint64_t) {
            if (duringRun) {
                const std::function<void()> once = std::exchange(duringRun, nullptr);
                once();
            }
            return continueRun;
        });
    }
    size_t RunQueueWork(const QStringList& stepNames, const QueueStep& step) override
    {
        size_t started = 0;
        bool cancelled = false;
        for (size_t i = 0; i < static_cast<size_t>(stepNames.size()) && !cancelled; ++i) {
            stepCaptions.append(stepNames.at(static_cast<qsizetype>(i)));
            ++started;
            step(i, [&](uint64_t, uint64_t) {
                cancelled = cancelled || cancelAtStep == i;
                return !cancelled;
            });
            cancelled = cancelled || cancelAtStep == i;
        }
        return started;
    }
    [[nodiscard]] bool WindowActive() const override { return active; }
    void Notify(const QString& text) override { notices.append(text); }
};

} // namespace sealwick::test
