// The window's prompter: every prompt goes through here to the prompter that shows it, so that
// a port lost while a prompt is open ends the operation that opened it.
//
// A modal prompt runs a nested event loop, and the connection learns there that the port has
// gone. From then until control is back in the window's event loop, the operation is
// abandoned: the prompt that was open answers Cancel whatever the user chose, further prompts
// answer Cancel at once without showing anything (message: nothing; confirm and permission:
// false; file dialogs: ""), and the window ignores its status line writes, so the line keeps
// the connection's own text. The connection's loss message is the one prompt still shown.
#pragma once

#include <QObject>
#include <QString>

#include "app/prompts.h"

namespace dunel::app {

class PromptGuard : public Prompter {
public:
    // `shown` shows the prompts; it must outlive the guard.
    explicit PromptGuard(Prompter& shown);

    void message(const QString& text) override;
    bool confirm(const QString& text) override;
    bool askPermission() override;
    QString openFile(const QString& filter) override;
    QString saveFile(const QString& filter) override;

    // The port has been lost: when a prompt is open, its operation is abandoned.
    void portLost();
    // Shows the connection's loss message, in an abandoned operation too.
    void lossMessage(const QString& text);
    // True from a loss inside a prompt until control returns to the event loop.
    bool abandoned() const { return abandoned_; }
    // Ends an abandonment at once (a port is being opened: a new operation begins).
    void reset() { abandoned_ = false; }

private:
    // Shows a prompt through `show` unless the operation is abandoned; `cancelled` is the
    // answer of a prompt that is not shown, or that was open when the port was lost.
    template <class Answer, class Show>
    Answer ask(Answer cancelled, Show show);
    // The abandonment ends when the posted call runs: the next time the event loop takes
    // posted events with no prompt open.
    void endWhenBackInEventLoop();

    Prompter& shown_;
    int openPrompts_ = 0;
    bool abandoned_ = false;
    // Context of the posted end; calls still queued die with the guard.
    QObject context_;
};

}  // namespace dunel::app
