// The 10x directory: its name lists, then its matrix.
#include <sys/stat.h>

#include <new>

#include "input/load_failure.h"
#include "mtx_matrix.h"
#include "p_libsparse.h"
#include "tenx_files.h"
#include "tenx_reader.h"

bool is_10x_directory(const char* path)
{
    struct stat info;
    if (::stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const std::string directory = tenx_directory_name(path);
    for (const char* name : {"/matrix.mtx", "/matrix.mtx.gz"})
        if (::stat((directory + name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return true;
    return false;
}

namespace {

// The matrix is read twice, so it must be a regular file: not a FIFO, which
// would give its bytes once, or a device.
bool matrix_is_regular(const std::string& matrix, LoadFailure* failure)
{
    struct stat info;
    if (::stat(matrix.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return true;
    const char* kind = S_ISFIFO(info.st_mode) ? "a FIFO" : S_ISSOCK(info.st_mode) ? "a socket" : "a device";
    *failure = load_failure(LoadStatus::kUnreadable, matrix, 0,
                            matrix + " is " + kind + ", not a regular file: the matrix is read twice, so it must be "
                                                     "a file");
    return false;
}

}  // namespace

bool read_10x_files(const char* path, SparseTable* table, LoadFailure* failure, std::vector<std::string>* notes,
                    int32_t threads, uint64_t kept_entries_most)
{
    *table = SparseTable{};
    const std::string directory = tenx_directory_name(path);
    TenxFiles files;
    bool read = false;
    try {
        read = find_tenx_files(directory, &files, failure) && matrix_is_regular(files.matrix, failure) &&
               read_name_list(files.features, &table->_ids, &table->_names, failure, notes) &&
               read_name_list(files.barcodes, &table->_samples, nullptr, failure, notes);
        if (read && table->_samples.size() > UINT32_MAX) {
            *failure = malformed_file(files.barcodes, 0, files.barcodes + " lists more than 4294967295 barcodes");
            read = false;
        }
        if (read && table->_ids.size() > UINT32_MAX) {
            *failure = malformed_file(files.features, 0, files.features + " lists more than 4294967295 genes");
            read = false;
        }
        if (read) {
            const MtxShape shape{table->_ids.size(), table->_samples.size(), files.features, files.barcodes};
            read = read_mtx_entries(files.matrix, shape, table, failure, {}, notes,
                                    threads > 1 ? static_cast<uint32_t>(threads) : 1, kept_entries_most);
        }
    } catch (const std::bad_alloc&) {
        *failure = load_failure(LoadStatus::kOutOfMemory, directory, 0, "not enough memory to load " + directory);
        read = false;
    }
    if (!read) *table = SparseTable{};
    return read;
}

bool read_10x_directory(const char* path, SparseTable* table, std::string* failure)
{
    LoadFailure reason;
    if (read_10x_files(path, table, &reason)) return true;
    *failure = reason.message;
    return false;
}
