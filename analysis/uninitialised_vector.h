// A vector whose resize leaves new elements of trivial types unwritten, for
// large arrays that threads fill in parts: zeroing them first would be one
// thread's serial pass over memory that the fill writes anyway. Arrays of
// two megabytes and more start on a 2 MiB boundary, their whole 2 MiB pages
// advised, so that the fill takes a page fault for each 2 MiB rather than
// each 4 KiB.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "huge_pages.h"

template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    static_assert(std::is_trivially_default_constructible_v<T>);
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (!on_huge_pages(n)) return std::allocator<T>::allocate(n);
        // The tail short of a whole 2 MiB page keeps small pages: an array
        // takes no more memory than before.
        return static_cast<T*>(allocate_on_huge_pages(n * sizeof(T), false));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (on_huge_pages(n))
            free_on_huge_pages(p);
        else
            std::allocator<T>::deallocate(p, n);
    }
    // Value-initialisation (resize(n)) becomes default-initialisation.
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

private:
    static constexpr size_t kLeastOnHugePages = size_t{1} << 21;
    static bool on_huge_pages(size_t n) { return n >= kLeastOnHugePages / sizeof(T) && n <= SIZE_MAX / 2 / sizeof(T); }
};

template <class T>
using UninitialisedVector = std::vector<T, UninitialisedAllocator<T>>;
