// Counting allocator: every C allocation of the process goes through these (operator new too, as
// libstdc++ builds it on malloc), forwarded to glibc's own entry points.
#include "bench/support/alloc/allocations.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t align, std::size_t size);
}

namespace {
std::atomic<std::uint64_t> gAllocations{0};
void counted() {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

std::uint64_t bench::allocationCount() {
    return gAllocations.load();
}

extern "C" {
void* malloc(std::size_t size) {
    counted();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    counted();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    counted();
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t align, std::size_t size) {
    counted();
    return __libc_memalign(align, size);
}
void* memalign(std::size_t align, std::size_t size) {
    counted();
    return __libc_memalign(align, size);
}
int posix_memalign(void** out, std::size_t align, std::size_t size) {
    counted();
    void* p = __libc_memalign(align, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}
}
