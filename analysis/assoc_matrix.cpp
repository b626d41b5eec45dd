// Creating and releasing association matrices.
#include <cstring>
#include <mutex>
#include <unordered_map>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "huge_pages.h"
#include "p_libadvdata.h"

namespace {

// From this size on the rows are worth a block of huge pages.
constexpr uint64_t kLargeMatrix = uint64_t{64} << 20;

#if defined(__linux__) && defined(MAP_ANONYMOUS)

constexpr uint64_t kHugePage = uint64_t{1} << 21;

// The rows of a large matrix in one fresh mapping of their own, advised huge
// pages before anything is written to them: writing hundreds of megabytes
// then takes hundreds of times fewer page faults. A mapping of its own asks
// nothing of the process's allocator, whose settings belong to the program
// the library runs in (Python, R).
struct RowBlock {
    void* mapping = nullptr;
    size_t mapped = 0;
    const int8_t* start = nullptr;
    uint64_t bytes = 0;

    bool holds(const int8_t* row) const { return row >= start && row < start + bytes; }
};

// The blocks of the matrices made here, by row array, so that
// free_assoc_matrix knows which rows are theirs. Never destroyed: a matrix
// may be released while the program exits.
struct BlockRegistry {
    std::mutex mutex;
    std::unordered_map<AssocMatrix, RowBlock> blocks;
};

BlockRegistry& registry()
{
    static BlockRegistry* const blocks = new BlockRegistry;
    return *blocks;
}

// A block for n rows of n bytes on a 2 MiB boundary; an empty one when the
// system gives no mapping.
RowBlock map_rows(uint32_t n)
{
    RowBlock block;
    block.bytes = uint64_t{n} * n;
    block.mapped = static_cast<size_t>(block.bytes + kHugePage);
    void* mapping = mmap(nullptr, block.mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return RowBlock{};
    block.mapping = mapping;
    const auto address = reinterpret_cast<uintptr_t>(mapping);
    block.start = reinterpret_cast<const int8_t*>((address + kHugePage - 1) & ~(kHugePage - 1));
    advise_huge_pages(block.start, block.bytes);
    return block;
}

// Rows from a block of their own; false when none could be mapped.
bool rows_in_block(AssocMatrix MI, uint32_t n)
{
    const RowBlock block = map_rows(n);
    if (block.mapping == nullptr) return false;
    int8_t* row = const_cast<int8_t*>(block.start);
    for (uint32_t k = 0; k < n; ++k, row += n) MI[k] = row;
    BlockRegistry& blocks = registry();
    const std::lock_guard<std::mutex> lock(blocks.mutex);
    blocks.blocks[MI] = block;
    return true;
}

// The block of a matrix made here, taken out of the registry; an empty one
// for any other matrix.
RowBlock take_block(AssocMatrix MI)
{
    BlockRegistry& blocks = registry();
    const std::lock_guard<std::mutex> lock(blocks.mutex);
    const auto found = blocks.blocks.find(MI);
    if (found == blocks.blocks.end()) return RowBlock{};
    const RowBlock block = found->second;
    blocks.blocks.erase(found);
    return block;
}

void release_block(const RowBlock& block)
{
    if (block.mapping != nullptr) munmap(block.mapping, block.mapped);
}

#else

struct RowBlock {
    bool holds(const int8_t*) const { return false; }
};
bool rows_in_block(AssocMatrix, uint32_t) { return false; }
RowBlock take_block(AssocMatrix) { return RowBlock{}; }
void release_block(const RowBlock&) {}

#endif

}  // namespace

AssocMatrix create_assoc_matrix(uint32_t n)
{
    AssocMatrix MI = new int8_t*[n];
    if (uint64_t{n} * n < kLargeMatrix || !rows_in_block(MI, n))
        for (uint32_t k = 0; k < n; ++k) MI[k] = new int8_t[n];
    for (uint32_t k = 0; k < n; ++k) {
        std::memset(MI[k], 0, n);
        MI[k][k] = 1;
    }
    return MI;
}

void free_assoc_matrix(AssocMatrix MI, uint32_t n)
{
    if (MI == nullptr) return;
    // Rows put in place of a block's own are released as rows.
    const RowBlock block = take_block(MI);
    for (uint32_t k = 0; k < n; ++k)
        if (MI[k] != nullptr && !block.holds(MI[k])) delete[] MI[k];
    release_block(block);
    delete[] MI;
}
