// The outcome of an operation driven through a Session: the value, or why there is none. The
// kinds are the ways an exchange with the receiver ends short; the command line maps each to an
// exit code of its own, the window to its status texts and message boxes.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace dunel::ops {

enum class FailureKind {
    Invalid,     // the values given fail the window's checks; nothing was sent
    OpenFailed,  // the port could not be opened (missing, held by another program, no access)
    NoAnswer,    // the receiver did not answer within the time limit
    PortLost,    // the port closed or its device went during the exchange
    Refused,     // the receiver answered with a refusal or an error report
};

struct Failure {
    FailureKind kind = FailureKind::NoAnswer;
    // What the window would show, in order (UTF-8); at least one text.
    std::vector<std::string> messages;
};

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit, like a return value
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<T>(state_); }
    T& value() & { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    const Failure& failure() const { return std::get<Failure>(state_); }

private:
    std::variant<T, Failure> state_;
};

// For operations that bring back nothing but success.
struct Done {
    bool operator==(const Done&) const = default;
};

inline Failure failure(FailureKind kind, std::string message) {
    return Failure{kind, {std::move(message)}};
}

}  // namespace dunel::ops
