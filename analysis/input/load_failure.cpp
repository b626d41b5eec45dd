#include "load_failure.h"

#include <cerrno>

LoadFailure table_load_failure(const ReadReport& report, const char* path)
{
    LoadFailure failure;
    failure.file = path;
    failure.message = read_failure_text(report, path);
    switch (report._failure) {
    case kReadCannotOpen:
        failure.status = report._error == ENOENT || report._error == ENOTDIR ? LoadStatus::kMissing
                                                                             : LoadStatus::kUnreadable;
        failure.error = report._error;
        break;
    case kReadFailed:
        failure.status = LoadStatus::kUnreadable;
        failure.error = report._error;
        break;
    case kReadIsDirectory:
        failure.status = LoadStatus::kUnreadable;
        failure.error = EISDIR;
        break;
    case kReadChanged: failure.status = LoadStatus::kChanged; break;
    case kReadCompressed: failure.status = LoadStatus::kCompressed; break;
    default: failure.status = LoadStatus::kMalformed; break;
    }
    return failure;
}

LoadFailure load_failure(LoadStatus status, const std::string& file, uint64_t line, std::string message, int error)
{
    LoadFailure failure;
    failure.status = status;
    failure.error = error;
    failure.file = file;
    failure.line = line;
    failure.message = std::move(message);
    return failure;
}
