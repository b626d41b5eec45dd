#include "single_cell_files.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;

// A buffered output file, plain or gzip-compressed.
class TextSink {
public:
    TextSink(const std::string& path, int gzip_level) : path_(path), buffer_(new char[kBufferSize])
    {
        if (gzip_level > 0) {
            const std::string mode = "wb" + std::to_string(gzip_level);
            gz_ = gzopen(path.c_str(), mode.c_str());
            if (gz_ != nullptr) gzbuffer(gz_, 1 << 20);
            ok_ = gz_ != nullptr;
        } else {
            file_ = std::fopen(path.c_str(), "wb");
            ok_ = file_ != nullptr;
        }
        if (!ok_) error_ = errno;
    }
    ~TextSink() { close(); }
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // Room for at least `bytes` more bytes (at most kBufferSize).
    char* reserve(size_t bytes)
    {
        if (used_ + bytes > kBufferSize) flush();
        return buffer_.get() + used_;
    }
    void commit(char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }
    void write(const std::string& text)
    {
        for (size_t done = 0; done < text.size();) {
            const size_t piece = std::min(text.size() - done, kBufferSize / 2);
            char* at = reserve(piece);
            std::memcpy(at, text.data() + done, piece);
            commit(at + piece);
            done += piece;
        }
    }

    // Flushes and closes; false with the reason when anything failed.
    bool close(std::string* failure = nullptr)
    {
        flush();
        if (gz_ != nullptr) {
            if (gzclose(gz_) != Z_OK && ok_) fail(EIO);
            gz_ = nullptr;
        }
        if (file_ != nullptr) {
            if (std::fclose(file_) != 0 && ok_) fail(errno);
            file_ = nullptr;
        }
        if (!ok_ && failure != nullptr) *failure = "cannot write " + path_ + ": " + std::strerror(error_);
        return ok_;
    }

private:
    void fail(int error)
    {
        ok_ = false;
        error_ = error;
    }
    void flush()
    {
        if (used_ > 0 && ok_) {
            if (gz_ != nullptr) {
                if (gzwrite(gz_, buffer_.get(), static_cast<unsigned>(used_)) != static_cast<int>(used_)) fail(EIO);
            } else if (std::fwrite(buffer_.get(), 1, used_, file_) != used_) {
                fail(errno);
            }
        }
        used_ = 0;
    }

    std::string path_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    gzFile gz_ = nullptr;
    FILE* file_ = nullptr;
    bool ok_ = false;
    int error_ = 0;
};

inline char* put_number(char* at, uint64_t value) { return std::to_chars(at, at + 20, value).ptr; }

// A count in cell c as written: the count, or the count normalised and logged
// with four significant digits.
char* put_value(char* at, const SingleCellTable& table, uint32_t c, uint32_t count)
{
    if (!table.log_normalised()) return put_number(at, count);
    if (count == 0) {
        *at = '0';
        return at + 1;
    }
    const double value = std::log2(count / table.size_factor(c) + 1.0);
    return std::to_chars(at, at + 32, value, std::chars_format::general, 4).ptr;
}

// Writes `name` (with .gz when compressed) in the directory and removes the
// other form, which a reader might take instead.
std::string file_in(const std::string& directory, const char* name, int gzip_level)
{
    const std::string plain = directory + "/" + name;
    const std::string packed = plain + ".gz";
    std::remove((gzip_level > 0 ? plain : packed).c_str());
    return gzip_level > 0 ? packed : plain;
}

bool write_lists(const SingleCellTable& table, const std::string& directory, int gzip_level, std::string* failure)
{
    TextSink features(file_in(directory, "features.tsv", gzip_level), gzip_level);
    for (uint32_t g = 0; g < table.genes(); ++g)
        features.write(table.gene_id(g) + '\t' + table.gene_name(g) + "\tGene Expression\n");
    if (!features.close(failure)) return false;
    TextSink barcodes(file_in(directory, "barcodes.tsv", gzip_level), gzip_level);
    for (uint32_t c = 0; c < table.cells(); ++c) barcodes.write(table.barcode(c) + '\n');
    return barcodes.close(failure);
}

}  // namespace

bool write_single_cell_tsv(const SingleCellTable& table, const std::string& path, std::string* failure)
{
    TextSink out(path, 0);
    out.write("ID\tName");
    for (uint32_t c = 0; c < table.cells(); ++c) out.write('\t' + table.barcode(c));
    out.write("\n");
    for (uint32_t g = 0; g < table.genes(); ++g) {
        out.write(table.gene_id(g) + '\t' + table.gene_name(g));
        for (uint32_t c = 0; c < table.cells(); ++c) {
            char* at = out.reserve(32);
            *at++ = '\t';
            out.commit(put_value(at, table, c, table.count(g, c)));
        }
        out.write("\n");
    }
    return out.close(failure);
}

bool write_single_cell_10x(const SingleCellTable& table, const std::string& directory, int gzip_level,
                           std::string* failure)
{
    if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
        *failure = "cannot create " + directory + ": " + std::strerror(errno);
        return false;
    }
    if (!write_lists(table, directory, gzip_level, failure)) return false;

    uint64_t entries = 0;
    for (uint32_t g = 0; g < table.genes(); ++g)
        for (uint32_t c = 0; c < table.cells(); ++c) entries += table.nonzero(g, c);
    TextSink matrix(file_in(directory, "matrix.mtx", gzip_level), gzip_level);
    if (table.log_normalised()) {
        matrix.write("%%MatrixMarket matrix coordinate real general\n");
        matrix.write("% synthetic single-cell counts, log2(count / size factor + 1)\n");
    } else {
        matrix.write("%%MatrixMarket matrix coordinate integer general\n");
        matrix.write("% synthetic single-cell counts\n");
    }
    matrix.write(std::to_string(table.genes()) + ' ' + std::to_string(table.cells()) + ' ' +
                 std::to_string(entries) + '\n');
    for (uint32_t c = 0; c < table.cells(); ++c) {
        for (uint32_t g = 0; g < table.genes(); ++g) {
            const uint32_t count = table.count(g, c);
            if (count == 0) continue;
            char* at = matrix.reserve(64);
            at = put_number(at, uint64_t{g} + 1);
            *at++ = ' ';
            at = put_number(at, uint64_t{c} + 1);
            *at++ = ' ';
            at = put_value(at, table, c, count);
            *at++ = '\n';
            matrix.commit(at);
        }
    }
    return matrix.close(failure);
}
