// Heap allocations of the whole process, counted at the C allocator: linking allocations.cpp into
// a program replaces malloc and its kin, so operator new and every C allocation both count.
#pragma once

#include <cstdint>

namespace bench {

// Allocations since the program started.
std::uint64_t allocationCount();

}  // namespace bench
