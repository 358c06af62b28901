#include "app/prompt_guard.h"

#include <QMetaObject>

namespace dunel::app {

namespace {

// Counts a prompt as open for its lifetime, on every way out.
class OpenPrompt {
public:
    explicit OpenPrompt(int& count) : count_(count) { ++count_; }
    ~OpenPrompt() { --count_; }
    OpenPrompt(const OpenPrompt&) = delete;
    OpenPrompt& operator=(const OpenPrompt&) = delete;

private:
    int& count_;
};

}  // namespace

PromptGuard::PromptGuard(Prompter& shown) : shown_(shown) {}

template <class Answer, class Show>
Answer PromptGuard::ask(Answer cancelled, Show show) {
    if (abandoned_) return cancelled;
    Answer answer;
    {
        OpenPrompt open(openPrompts_);
        answer = show();
    }
    if (!abandoned_) return answer;
    if (openPrompts_ == 0) endWhenBackInEventLoop();
    return cancelled;
}

void PromptGuard::message(const QString& text) {
    ask(false, [&] {
        shown_.message(text);
        return true;
    });
}

bool PromptGuard::confirm(const QString& text) {
    return ask(false, [&] { return shown_.confirm(text); });
}

bool PromptGuard::askPermission() {
    return ask(false, [&] { return shown_.askPermission(); });
}

QString PromptGuard::openFile(const QString& filter) {
    return ask(QString(), [&] { return shown_.openFile(filter); });
}

QString PromptGuard::saveFile(const QString& filter) {
    return ask(QString(), [&] { return shown_.saveFile(filter); });
}

void PromptGuard::portLost() {
    if (openPrompts_ > 0) abandoned_ = true;
}

void PromptGuard::lossMessage(const QString& text) {
    {
        OpenPrompt open(openPrompts_);
        shown_.message(text);
    }
    if (abandoned_ && openPrompts_ == 0) endWhenBackInEventLoop();
}

// The rest of the abandoned operation runs before the event loop takes posted events again:
// its pauses and synchronous waits do not take them (only repaints).
void PromptGuard::endWhenBackInEventLoop() {
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            // A prompt open now posts the end again when it closes.
            if (openPrompts_ == 0) abandoned_ = false;
        },
        Qt::QueuedConnection);
}

}  // namespace dunel::app
