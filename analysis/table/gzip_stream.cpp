#include "gzip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

constexpr size_t kInputSize = size_t{256} << 10;
constexpr int kGzipOnly = 16 + MAX_WBITS;

}  // namespace

struct GzipState {
    z_stream zs{};
    bool initialised = false;
    bool input_ended = false;
    bool member_done = false;
    std::unique_ptr<unsigned char[]> input{new unsigned char[kInputSize]};
};

GzipStream::GzipStream(ByteReader& compressed) : compressed_(compressed), state_(new GzipState) {}

GzipStream::~GzipStream()
{
    if (state_->initialised) inflateEnd(&state_->zs);
}

void GzipStream::restart(const char* head, size_t size)
{
    GzipState& s = *state_;
    clear_failure();
    if (s.initialised) {
        inflateReset(&s.zs);
    } else if (inflateInit2(&s.zs, kGzipOnly) == Z_OK) {
        s.initialised = true;
    } else {
        fail(kReadFailed, ENOMEM);
        return;
    }
    size = std::min(size, kInputSize);
    std::copy(head, head + size, s.input.get());
    s.zs.next_in = s.input.get();
    s.zs.avail_in = static_cast<uInt>(size);
    s.input_ended = false;
    s.member_done = false;
}

bool GzipStream::fill_input()
{
    GzipState& s = *state_;
    const ptrdiff_t got = compressed_.read(reinterpret_cast<char*>(s.input.get()), kInputSize);
    if (got < 0) {
        fail(compressed_.failure(), compressed_.error());
        return false;
    }
    s.input_ended = got == 0;
    s.zs.next_in = s.input.get();
    s.zs.avail_in = static_cast<uInt>(got);
    return true;
}

ptrdiff_t GzipStream::read(char* dst, size_t n)
{
    GzipState& s = *state_;
    if (failure() != kReadOk) return -1;
    z_stream& zs = s.zs;
    const uInt wanted = static_cast<uInt>(std::min<size_t>(n, UINT_MAX));
    zs.next_out = reinterpret_cast<unsigned char*>(dst);
    zs.avail_out = wanted;
    while (zs.avail_out == wanted) {
        if (zs.avail_in == 0 && !s.input_ended && !fill_input()) return -1;
        if (s.member_done) {
            if (zs.avail_in == 0) return 0;
            // Whatever follows a member must be the next member.
            inflateReset(&zs);
            s.member_done = false;
        }
        if (zs.avail_in == 0) return fail(kReadCorrupt, 0);
        const int status = inflate(&zs, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            s.member_done = true;
        } else if (status == Z_MEM_ERROR) {
            return fail(kReadFailed, ENOMEM);
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            return fail(kReadCorrupt, 0);
        }
    }
    return static_cast<ptrdiff_t>(wanted - zs.avail_out);
}
