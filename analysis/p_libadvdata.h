// Association matrices, the seventeen-bin discretisation, the normalised
// mutual-information builder, value ranges and the full matrix writer.
#pragma once

#include <cstdint>

#include "p_libdata.h"

// Number of fixed bins: the integer part of a value, clamped to 0..16.
constexpr uint32_t kBinCount = 17;

// Counts of one gene's binned values, cached by the mutual-information builder.
struct GeneHistogram {
    uint8_t _calc;                // nonzero once _hist has been counted
    const GeneRecord* _gene;      // the gene counted (borrowed)
    uint32_t _hist[kBinCount];    // count per bin
};

// Joint counts of two value arrays: cell 17 * bin(first) + bin(second).
struct JointHistogram {
    float _cells[kBinCount * kBinCount];
};

// Allocates an n x n matrix, all zero but a diagonal of 1.
AssocMatrix create_assoc_matrix(uint32_t n);
// Releases the n rows and the row array (each only if present).
void free_assoc_matrix(AssocMatrix MI, uint32_t n);

// Bin of one value: 0 for v <= 0 and NaN, 16 for v >= 16, else trunc(v).
inline uint32_t value_bin(float v)
{
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 16.0f) return 16;
    return static_cast<uint32_t>(v);
}

// Adds the bins of sz values to the 17 counts pd, whose first count must be 0.
void histogram17(const float* dt, const uint32_t& sz, uint32_t* pd);
// Clears pd and counts the bin pairs of dt1[k], dt2[k] for k < sz.
void joint_histogram17(const float* dt1, const float* dt2, const uint32_t& sz, JointHistogram* pd);
// Marks h computed for g and counts g's _ncols values into h->_hist (which
// must start at zero).
void compute_gene_histogram(GeneHistogram* h, const GeneRecord* g);

// sum over the nonzero cells J of pd, visiting rows and columns from 16 down to
// 0, of J * (log2(J / (a_r * b_c)) + offset), accumulated in single precision,
// times scale. With scale 1/N and offset log2 N it is the mutual information in
// bits of the two binned genes.
long double mutual_information(const GeneHistogram& a, const GeneHistogram& b,
                               const JointHistogram* pd, float scale, float offset);
// Scores every pair j < i of the first sz genes by I(j, i) / H(j): the upper
// cell gets round(100 score), the lower cell a copy when |score| > threshold;
// the diagonal of rows 0..sz-2 becomes 100. MI must be freshly created. Runs
// the fast engine on the calling thread.
void build_mi_matrix(GeneTable gs, const uint32_t& sz, const float& threshold, AssocMatrix MI);

// Settings of build_mi_matrix_with; init_mi_settings sets the defaults.
struct MiSettings {
    int32_t _threads;  // worker threads; below 1 runs one, and more than the rows or
                       // a few per hardware thread are not started
    // Called on the calling thread before the scoring starts and then about
    // ten times a second, with the pairs done and the pairs in all; returning
    // false stops the scoring early. May be null.
    bool (*_progress)(void* context, uint64_t done, uint64_t total);
    void* _context;    // passed to _progress
};

// One thread, no progress callback.
void init_mi_settings(MiSettings* settings);

// build_mi_matrix on settings._threads worker threads: the same matrix, cell
// for cell, whatever the thread count. Returns false when the progress
// callback stopped it (the matrix is then incomplete), true otherwise.
bool build_mi_matrix_with(GeneTable gs, const uint32_t& sz, const float& threshold, AssocMatrix MI,
                          const MiSettings& settings);

// The straightforward builder, one joint histogram and one logarithm per
// joint cell: the reference that the fast engine matches cell for cell.
void build_mi_matrix_reference(GeneTable gs, const uint32_t& sz, const float& threshold, AssocMatrix MI);

// Evenly spaced grid of _pn points from _str to _stp (the last point is _stp).
class ValueRange {
public:
    ValueRange(float start, float stop, uint32_t pn);
    ValueRange(const ValueRange& other);
    ValueRange& operator=(const ValueRange&) = delete;
    ~ValueRange();

    float* _pts;     // the grid points (owned)
    float _str;      // start
    float _stp;      // stop
    float _step;     // spacing
    uint32_t _pn;    // number of points
};

// Allocates rn->_pn counts into *pd (which must be null; the caller releases
// it with delete[]) and counts each of the sz values into its range bin.
void range_histogram(const float* dt, const uint32_t& sz, const ValueRange* rn, uint32_t** pd);

// Writes the n x n matrix as lines of "%5d" cells separated by tabs. A file
// that cannot be opened is passed over; returns false on an open or write
// failure. The table is not read.
bool write_matrix(const char* path, GeneTable gs, uint32_t n, AssocMatrix MI);
