// The pair list written while the scoring runs: the links come in the list's
// order, a block at a time, and are formatted straight into the result file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "p_libdata.h"
#include "p_liblinks.h"
#include "pair_lines.h"
#include "result_file.h"
#include "text_buffer.h"

class PairListFile {
public:
    // Opens the result (see ResultFile) and writes the header line; the IDs
    // of the n genes come from id_of(i).
    PairListFile(const char* path, uint32_t n, const std::function<const char*(uint32_t)>& id_of,
                 Unwritable unwritable = Unwritable::kStandardOutput);

    // Appends the lines of the links and marks both genes of each as linked.
    void add(const MiLink* links, size_t count);
    // An MiLinkSink over a PairListFile.
    static bool sink(void* context, const MiLink* links, size_t count);

    // Puts the file in place; false when writing failed (see ResultFile::finish).
    bool finish(bool complete);

    // One flag per gene, 1 when it takes part in a listed pair.
    const std::vector<uint8_t>& linked() const { return linked_; }
    // How many links were added.
    uint64_t links() const { return links_; }

private:
    ResultFile file_;
    TextBuffer out_;
    PairLineWriter lines_;
    std::vector<uint8_t> linked_;
    uint64_t links_ = 0;
};
