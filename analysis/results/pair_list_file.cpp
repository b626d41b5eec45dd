#include "pair_list_file.h"

#include <cstdio>

PairListFile::PairListFile(const char* path, uint32_t n, const std::function<const char*(uint32_t)>& id_of,
                           Unwritable unwritable)
    : file_(path, unwritable), out_(file_.stream()), lines_(out_, n, id_of), linked_(n, 0)
{
    char header[64];
    out_.append(header, static_cast<size_t>(std::snprintf(header, sizeof header, "%-14s\t%-14s\t%s\n", "\"ID1\"",
                                                          "\"ID2\"", "Correlation(*100)")));
}

void PairListFile::add(const MiLink* links, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        lines_.write(links[k]._first, links[k]._second, links[k]._score);
        linked_[links[k]._first] = 1;
        linked_[links[k]._second] = 1;
    }
    links_ += count;
}

bool PairListFile::sink(void* context, const MiLink* links, size_t count)
{
    static_cast<PairListFile*>(context)->add(links, count);
    return true;
}

bool PairListFile::finish(bool complete) { return file_.finish(out_.flush() && complete); }
