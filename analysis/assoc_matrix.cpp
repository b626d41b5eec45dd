// Creating and releasing association matrices.
#include <climits>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "p_libadvdata.h"

namespace {

// From this size on the rows are worth huge pages.
constexpr uint64_t kLargeMatrix = uint64_t{64} << 20;

#if defined(__GLIBC__)

// A large matrix is tens of thousands of rows that together fault in every
// page of hundreds of megabytes. Taking them from one fresh heap extension
// that the kernel backs with 2 MiB pages makes that hundreds of times fewer
// faults. Both steps are requests only: the rows stay ordinary heap blocks
// whatever the allocator and the kernel make of them.
class HugePageRows {
public:
    explicit HugePageRows(uint64_t bytes) : bytes_(bytes)
    {
        const uint64_t pad = bytes + (uint64_t{4} << 20);
        mallopt(M_TOP_PAD, pad > INT_MAX ? INT_MAX : static_cast<int>(pad));
    }
    ~HugePageRows() { mallopt(M_TOP_PAD, 128 * 1024); }
    HugePageRows(const HugePageRows&) = delete;
    HugePageRows& operator=(const HugePageRows&) = delete;

    // Called after the first row: the heap now ends past the room for all.
    void advise(const void* first_row) const
    {
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t start = (reinterpret_cast<uintptr_t>(first_row) + page - 1) & ~(page - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(page - 1);
        // Anything but one fresh extension just past the first row is left alone.
        if (end <= start || end - start > bytes_ + (uint64_t{64} << 20)) return;
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }

private:
    uint64_t bytes_;
};

#endif

}  // namespace

AssocMatrix create_assoc_matrix(uint32_t n)
{
    const uint64_t bytes = uint64_t{n} * n;
    AssocMatrix MI;
#if defined(__GLIBC__)
    if (bytes >= kLargeMatrix) {
        const HugePageRows huge(bytes + uint64_t{n} * sizeof(int8_t*));
        MI = new int8_t*[n];
        for (uint32_t k = 0; k < n; ++k) {
            MI[k] = new int8_t[n];
            if (k == 0) huge.advise(MI[0]);
        }
    } else
#endif
    {
        MI = new int8_t*[n];
        for (uint32_t k = 0; k < n; ++k) MI[k] = new int8_t[n];
    }
    for (uint32_t k = 0; k < n; ++k) {
        std::memset(MI[k], 0, n);
        MI[k][k] = 1;
    }
    return MI;
}

void free_assoc_matrix(AssocMatrix MI, uint32_t n)
{
    if (MI == nullptr) return;
    for (uint32_t k = 0; k < n; ++k)
        if (MI[k] != nullptr) delete[] MI[k];
    delete[] MI;
}
