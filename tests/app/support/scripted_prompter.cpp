/*
 * Every prompt is recorded and handed to the hook before its kind's queue is looked at, and the
 * same empty-queue path counts the prompt as unscripted for each kind that asks.
 */
#include "support/scripted_prompter.h"

void ScriptedPrompter::record(Kind kind, const QString& text) {
    prompts_.append({kind, text});
    // The hook runs before any answer is dequeued, so an answer it enqueues is used for this very
    // prompt.
    if (hook_) hook_(prompts_.last());
}

void ScriptedPrompter::message(const QString& text) {
    record(Kind::Message, text);
}

bool ScriptedPrompter::confirm(const QString& text) {
    record(Kind::Confirm, text);
    if (confirms_.isEmpty()) {
        ++unscripted_;
        return false;
    }
    return confirms_.dequeue();
}

bool ScriptedPrompter::askPermission() {
    record(Kind::Permission, QString());
    if (permissions_.isEmpty()) {
        ++unscripted_;
        return false;
    }
    return permissions_.dequeue();
}

QString ScriptedPrompter::openFile(const QString& filter) {
    record(Kind::OpenFile, filter);
    if (files_.isEmpty()) {
        ++unscripted_;
        return QString();
    }
    return files_.dequeue();
}

QString ScriptedPrompter::saveFile(const QString& filter) {
    record(Kind::SaveFile, filter);
    if (saveFiles_.isEmpty()) {
        ++unscripted_;
        return QString();
    }
    return saveFiles_.dequeue();
}

// Permission prompts are recorded with empty text, so for them only the count of entries means
// anything.
QStringList ScriptedPrompter::texts(Kind kind) const {
    QStringList out;
    for (const Prompt& p : prompts_) {
        if (p.kind == kind) out << p.text;
    }
    return out;
}
