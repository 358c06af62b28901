// Allocations that fail on demand, for checking what code does when memory runs out.
//
// The comm test binary replaces the global operator new and new[] (plain and nothrow) with ones
// that forward to malloc; while a FailingAllocation lives, they throw std::bad_alloc (or return
// null) for one chosen allocation of the thread that created the scope.
#pragma once

#include <cstddef>

namespace commtest {

class FailingAllocation {
public:
    // The allocation number `index` (counting from 0) of at least minBytes bytes made on this
    // thread while the scope lives throws std::bad_alloc; all others succeed.
    FailingAllocation(std::size_t minBytes, int index);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the chosen allocation happened (and failed).
    bool fired() const;
};

}  // namespace commtest
