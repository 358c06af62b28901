// A Prompter for tests: records every prompt (kind and text) and answers from a script.
//
//     ScriptedPrompter prompts;
//     prompts.answerConfirm(true);                  // the next confirmation is OK
//     prompts.answerPermission(false);              // the next permission dialog is cancelled
//     prompts.answerOpenFile("/tmp/main.098.kxb");  // the next file dialog returns this path
//     ... run the operation ...
//     QCOMPARE(prompts.messages(), QStringList{"串口未打开!请先打开串口"});
//
// Answers are queued per kind and used in order. A prompt without a scripted answer is counted in
// unscripted() and answered with Cancel: confirm false, askPermission false, openFile and
// saveFile "".
// message() needs no answer. onPrompt() runs a hook while the "modal" prompt is open, before it
// is answered (a test can feed the receiver there, as a user would wait with the box open).
#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/prompts.h"

class ScriptedPrompter : public Prompter {
public:
    enum class Kind { Message, Confirm, Permission, OpenFile, SaveFile };
    struct Prompt {
        Kind kind;
        QString text;  // message or question text; the filter for OpenFile; "" for Permission
        bool operator==(const Prompt&) const = default;
    };

    void message(const QString& text) override;
    bool confirm(const QString& text) override;
    bool askPermission() override;
    QString openFile(const QString& filter) override;
    QString saveFile(const QString& filter) override;

    // Script.
    void answerConfirm(bool ok) { confirms_.enqueue(ok); }
    void answerPermission(bool ok) { permissions_.enqueue(ok); }
    void answerOpenFile(const QString& path) { files_.enqueue(path); }
    void answerSaveFile(const QString& path) { saveFiles_.enqueue(path); }
    void onPrompt(std::function<void(const Prompt&)> hook) { hook_ = std::move(hook); }

    // Record.
    const QList<Prompt>& prompts() const { return prompts_; }
    // The texts of every prompt of one kind, in order.
    QStringList texts(Kind kind) const;
    QStringList messages() const { return texts(Kind::Message); }
    QStringList confirmations() const { return texts(Kind::Confirm); }
    int permissionRequests() const { return static_cast<int>(texts(Kind::Permission).size()); }
    // Text of the last prompt of any kind, "" when none.
    QString lastText() const { return prompts_.isEmpty() ? QString() : prompts_.last().text; }
    int unscripted() const { return unscripted_; }
    // Scripted answers not used yet.
    int pendingAnswers() const {
        return static_cast<int>(confirms_.size() + permissions_.size() + files_.size() +
                                saveFiles_.size());
    }
    // Forgets the record (not the script).
    void clearRecord() {
        prompts_.clear();
        unscripted_ = 0;
    }

private:
    void record(Kind kind, const QString& text);

    QList<Prompt> prompts_;
    QQueue<bool> confirms_;
    QQueue<bool> permissions_;
    QQueue<QString> files_;
    QQueue<QString> saveFiles_;
    std::function<void(const Prompt&)> hook_;
    int unscripted_ = 0;
};
