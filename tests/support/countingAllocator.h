// The counting allocator of the allocation tests. A program linked with it
// (CMake target cindervault_counting_allocator) has every form of the global
// operator new replaced by one that counts each call and can be told to refuse
// large blocks; malloc, calloc, realloc, aligned_alloc and posix_memalign are
// counted too. A plug-in module the program loads resolves its allocations to
// the same functions, so what the module allocates is counted with the rest.
#pragma once

#include <cstddef>

namespace cindervault::testsupport
{

// Allocations made in this process so far, on any thread.
long allocationCount();

// While one lives, operator new refuses every block of `size` bytes or more:
// the throwing forms throw std::bad_alloc, the nothrow forms return null.
class RefuseAllocationsFrom
{
public:
    explicit RefuseAllocationsFrom(std::size_t size);
    ~RefuseAllocationsFrom();
    RefuseAllocationsFrom(const RefuseAllocationsFrom&) = delete;
    RefuseAllocationsFrom& operator=(const RefuseAllocationsFrom&) = delete;
};

} // namespace cindervault::testsupport
