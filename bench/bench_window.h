// What the benches that drive the real window share: answers to its prompts (every question
// answered yes, no file chosen, the messages kept so a bench can report unexpected ones) and
// where dunel-sim is.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdlib>

#include "app/prompts.h"

class BenchPrompter : public Prompter {
public:
    void message(const QString& text) override { messages << text; }
    bool confirm(const QString&) override { return true; }
    bool askPermission() override { return true; }
    QString openFile(const QString&) override { return {}; }
    QStringList messages;
};

// $DUNEL_SIM, else the simulator built beside the benches.
inline QString simPath() {
    if (const char* env = std::getenv("DUNEL_SIM"); env && *env) return QString::fromLocal8Bit(env);
    return QCoreApplication::applicationDirPath() + "/../sim/dunel-sim";
}
