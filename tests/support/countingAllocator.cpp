// The plain build replaces the C allocators as well and passes them on to the
// C library's own under the names glibc gives them. Under AddressSanitizer the
// sanitizer's runtime owns malloc and its relatives: operator new takes its
// blocks from there, and the runtime's allocation hook counts everything,
// operator new included.
#include "tests/support/countingAllocator.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CINDERVAULT_COUNT_THROUGH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CINDERVAULT_COUNT_THROUGH_SANITIZER 1
#endif
#endif

namespace
{

std::atomic<long> allocations{0};
std::atomic<std::size_t> refuseFromSize{std::numeric_limits<std::size_t>::max()};

} // namespace

#if defined(CINDERVAULT_COUNT_THROUGH_SANITIZER)

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace
{

void countAllocation(const volatile void*, std::size_t) { allocations.fetch_add(1, std::memory_order_relaxed); }
void ignoreFree(const volatile void*) {}

// Installed while the program starts, before any test runs.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree);

void countNew() {}
void* plainBlock(std::size_t size) { return std::malloc(size); }
void* alignedBlock(std::size_t alignment, std::size_t size)
{
    void* result = nullptr;
    return posix_memalign(&result, alignment, size) == 0 ? result : nullptr;
}

} // namespace

#else

extern "C" void* __libc_malloc(std::size_t);                // NOLINT(bugprone-reserved-identifier)
extern "C" void* __libc_calloc(std::size_t, std::size_t);   // NOLINT(bugprone-reserved-identifier)
extern "C" void* __libc_realloc(void*, std::size_t);        // NOLINT(bugprone-reserved-identifier)
extern "C" void* __libc_memalign(std::size_t, std::size_t); // NOLINT(bugprone-reserved-identifier)

namespace
{

void count() { allocations.fetch_add(1, std::memory_order_relaxed); }
void countNew() { count(); }
void* plainBlock(std::size_t size) { return __libc_malloc(size); }
void* alignedBlock(std::size_t alignment, std::size_t size) { return __libc_memalign(alignment, size); }

} // namespace

extern "C" void* malloc(std::size_t size)
{
    count();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t number, std::size_t size)
{
    count();
    return __libc_calloc(number, size);
}

extern "C" void* realloc(void* old, std::size_t size)
{
    count();
    return __libc_realloc(old, size);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    count();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    *result = __libc_memalign(alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

#endif

namespace
{

void* allocate(std::size_t size, std::size_t alignment)
{
    countNew();
    if (size >= refuseFromSize.load(std::memory_order_relaxed)) return nullptr;
    if (size == 0) size = 1;
    return alignment <= alignof(std::max_align_t) ? plainBlock(size) : alignedBlock(alignment, size);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* result = allocate(size, alignof(std::max_align_t))) return result;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* result = allocate(size, static_cast<std::size_t>(alignment))) return result;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, alignof(std::max_align_t));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}

// Every block above comes from the C allocator; GCC cannot tell that these
// deletes pair with those news.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }
#pragma GCC diagnostic pop

namespace cindervault::testsupport
{

long allocationCount() { return allocations.load(); }

RefuseAllocationsFrom::RefuseAllocationsFrom(std::size_t size) { refuseFromSize = size; }

RefuseAllocationsFrom::~RefuseAllocationsFrom() { refuseFromSize = std::numeric_limits<std::size_t>::max(); }

} // namespace cindervault::testsupport
