#include "support/failing_alloc.h"

#include <cstdlib>
#include <new>

namespace {

struct Plan {
    bool armed = false;
    std::size_t minBytes = 0;
    int left = 0;  // qualifying allocations still to let through
    bool fired = false;
};

thread_local Plan plan;

void* allocate(std::size_t n) {
    if (plan.armed && n >= plan.minBytes && !plan.fired) {
        if (plan.left == 0) {
            plan.fired = true;
            throw std::bad_alloc();
        }
        --plan.left;
    }
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace commtest {

FailingAllocation::FailingAllocation(std::size_t minBytes, int index) {
    plan = Plan{true, minBytes, index, false};
}

FailingAllocation::~FailingAllocation() {
    plan.armed = false;
}

bool FailingAllocation::fired() const {
    return plan.fired;
}

}  // namespace commtest

void* operator new(std::size_t n) {
    return allocate(n);
}

void* operator new[](std::size_t n) {
    return allocate(n);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

// The nothrow forms too, so that every plain allocation and release meets in malloc/free
// (a sanitizer's own operator new paired with this delete would be a mismatch).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
