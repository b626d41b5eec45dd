// The test of every pair split across processes: a range's scan travels as
// bytes, and the selection adds the ranges and takes the global step.
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "mi/binned_table.h"
#include "pair_significance.h"
#include "tolbrane.h"

namespace {

constexpr char kScanMagic[8] = {'T', 'B', 'S', 'C', 'A', 'N', '0', '1'};

template <typename T>
void put(std::vector<uint8_t>& bytes, T value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Reads the fields of the bytes in turn; throws once they run out.
class ScanReader {
public:
    ScanReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    template <typename T>
    T take()
    {
        T value;
        if (size_ - at_ < sizeof value) throw std::invalid_argument("the bytes hold no significance scan");
        std::memcpy(&value, bytes_ + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    // A count of items of `item` bytes each that the rest can hold.
    uint64_t count(size_t item)
    {
        const auto n = take<uint64_t>();
        if (n > (size_ - at_) / item) throw std::invalid_argument("the bytes hold no significance scan");
        return n;
    }
    bool done() const { return at_ == size_; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

std::vector<uint8_t> scan_bytes(const SignificanceScan& scan)
{
    std::vector<uint8_t> bytes(kScanMagic, kScanMagic + sizeof kScanMagic);
    put<uint64_t>(bytes, scan.counted);
    put<uint64_t>(bytes, scan.histogram.size());
    for (uint64_t pairs : scan.histogram) put(bytes, pairs);
    put<uint64_t>(bytes, scan.candidates.size());
    for (const TestedPair& pair : scan.candidates) {
        put(bytes, pair.first);
        put(bytes, pair.second);
        put(bytes, pair.log2_p);
    }
    put<uint64_t>(bytes, scan.pending.size());
    for (const PendingPair& pair : scan.pending) {
        put(bytes, pair.first);
        put(bytes, pair.second);
        put(bytes, pair.log2_bound);
    }
    return bytes;
}

SignificanceScan scan_of_bytes(const uint8_t* bytes, size_t size, uint32_t genes)
{
    if (size < sizeof kScanMagic || std::memcmp(bytes, kScanMagic, sizeof kScanMagic) != 0)
        throw std::invalid_argument("the bytes hold no significance scan");
    ScanReader reader(bytes + sizeof kScanMagic, size - sizeof kScanMagic);
    SignificanceScan scan;
    scan.counted = reader.take<uint64_t>();
    scan.histogram.resize(reader.count(sizeof(uint64_t)));
    for (uint64_t& pairs : scan.histogram) pairs = reader.take<uint64_t>();
    scan.candidates.resize(reader.count(16));
    for (TestedPair& pair : scan.candidates) {
        pair.first = reader.take<uint32_t>();
        pair.second = reader.take<uint32_t>();
        pair.log2_p = reader.take<double>();
        if (pair.first >= pair.second || pair.second >= genes)
            throw std::invalid_argument("the significance scan names genes the table does not hold");
    }
    scan.pending.resize(reader.count(16));
    for (PendingPair& pair : scan.pending) {
        pair.first = reader.take<uint32_t>();
        pair.second = reader.take<uint32_t>();
        pair.log2_bound = reader.take<int64_t>();
        if (pair.first >= pair.second || pair.second >= genes)
            throw std::invalid_argument("the significance scan names genes the table does not hold");
    }
    if (!reader.done()) throw std::invalid_argument("the bytes hold more than a significance scan");
    return scan;
}

}  // namespace

bool significance_scan_bytes(const BinnedTable* table, uint32_t first, uint32_t last, double log2_level,
                             int32_t threads, const std::atomic<bool>* stop, std::vector<uint8_t>* bytes)
{
    if (first > last || last > table->n) throw std::invalid_argument("the range of first genes lies outside the table");
    SignificanceScan scan;
    if (!scan_pair_significance(*table, first, last, log2_level, threads, stop, &scan)) return false;
    *bytes = scan_bytes(scan);
    return true;
}

struct SignificanceSelection::State {
    const BinnedTable* table = nullptr;
    double fdr = 0.0;
    uint64_t m = 0;
    double level = 0.0;
    uint32_t scans = 0;
    bool resolved = false;
    SignificanceScan total;
    bool any_added = false;
    std::vector<SignificantPair> pairs;
    double cutoff = 0.0;
};

SignificanceSelection::SignificanceSelection(const BinnedTable* table, double fdr) : state_(std::make_unique<State>())
{
    if (!(fdr > 0.0 && fdr < 1.0)) throw std::invalid_argument("the false discovery rate must lie between 0 and 1");
    state_->table = table;
    state_->fdr = fdr;
    state_->m = uint64_t{table->n} * (table->n - (table->n > 0)) / 2;
    state_->level = first_candidate_level(fdr, state_->m);
    // No pair at all: nothing to scan, nothing significant.
    state_->resolved = state_->m == 0;
}

SignificanceSelection::~SignificanceSelection() = default;

double SignificanceSelection::level() const { return state_->level; }
double SignificanceSelection::fdr() const { return state_->fdr; }
uint64_t SignificanceSelection::tested() const { return state_->m; }
uint32_t SignificanceSelection::scans() const { return state_->scans; }
bool SignificanceSelection::resolved() const { return state_->resolved; }
size_t SignificanceSelection::significant() const { return state_->pairs.size(); }
uint32_t SignificanceSelection::first(size_t k) const { return state_->pairs.at(k).first; }
uint32_t SignificanceSelection::second(size_t k) const { return state_->pairs.at(k).second; }
double SignificanceSelection::log2_p(size_t k) const { return state_->pairs.at(k).log2_p; }
double SignificanceSelection::q(size_t k) const { return state_->pairs.at(k).q; }
double SignificanceSelection::cutoff() const { return state_->cutoff; }

void SignificanceSelection::add(const uint8_t* bytes, size_t size)
{
    const SignificanceScan range = scan_of_bytes(bytes, size, state_->table->n);
    if (!state_->any_added) ++state_->scans;
    state_->any_added = true;
    add_significance_scan(state_->total, range);
}

bool SignificanceSelection::resolve(int32_t threads)
{
    State& s = *state_;
    if (s.resolved) return true;
    double rescan = 0.0;
    s.resolved = resolve_significance(*s.table, s.total, s.level, s.fdr, s.m, threads, &s.pairs, &s.cutoff, &rescan);
    if (!s.resolved) {
        s.level = rescan;
        s.total = SignificanceScan{};
        s.any_added = false;
    }
    return s.resolved;
}

bool SignificanceSelection::run(int32_t threads, const std::atomic<bool>* stop)
{
    while (!state_->resolved) {
        std::vector<uint8_t> bytes;
        if (!significance_scan_bytes(state_->table, 0, state_->table->n, state_->level, threads, stop, &bytes))
            return false;
        add(bytes.data(), bytes.size());
        resolve(threads);
    }
    return true;
}
