// Reading a fuzz input: option bytes at the front, then the bytes under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace dunel::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    // The next option byte, 0 once the input is used up.
    std::uint8_t option() {
        if (pos_ >= bytes_.size()) return 0;
        return bytes_[pos_++];
    }
    // Everything not yet taken.
    std::span<const std::uint8_t> rest() const { return bytes_.subspan(pos_); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Stops the process with a message when an invariant is broken, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

}  // namespace dunel::fuzz
