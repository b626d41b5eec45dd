// Seeded, deterministic synthetic single-cell count tables for the
// benchmarks: genes x cells of negative-binomial (gamma-Poisson) counts, most
// of them zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "splitmix_random.h"

struct SingleCellSettings {
    uint32_t genes = 0;
    uint32_t cells = 0;
    uint64_t seed = 1;
    double zeros = 0.93;  // the share of zero counts aimed at, 0.5 to 0.999
    bool log = false;     // written as log2(count / size factor + 1), as normalised tables hold them
    double constant = 0.0;  // the share of genes made all zero, as tables of every annotated gene have them
};

// The counts of a table: each one a function of (gene, cell) alone, so the
// table can be written gene by gene or cell by cell and holds the same
// numbers either way. Per cell a log-normal size factor; per gene a mean
// spread over orders of magnitude and a dispersion; a third of the genes in
// co-expressed modules (genes sharing a per-cell latent factor); a few genes
// all zero (or `constant` of them) and a few with a single non-zero count.
// The means are scaled so
// that about `zeros` of the counts are 0. The model holds a few numbers per
// gene and per cell and one per module and cell, never the table.
class SingleCellTable {
public:
    explicit SingleCellTable(const SingleCellSettings& settings);

    uint32_t genes() const { return static_cast<uint32_t>(genes_.size()); }
    uint32_t cells() const { return static_cast<uint32_t>(size_factors_.size()); }

    // The count of gene g in cell c.
    uint32_t count(uint32_t g, uint32_t c) const
    {
        const Gene& gene = genes_[g];
        if (gene.kind != Kind::kCounts) return gene.kind == Kind::kSingle && c == gene.single_cell ? gene.single_count : 0;
        const double mu = cell_mean(gene, c);
        const uint64_t bits = draw(g, c);
        const double u = unit(bits);
        const double p0 = zero_probability(mu, gene.shape);
        return u < p0 ? 0 : nonzero_count(mu, gene.shape, p0, u, bits);
    }
    // Whether that count is nonzero, without drawing it.
    bool nonzero(uint32_t g, uint32_t c) const
    {
        const Gene& gene = genes_[g];
        if (gene.kind != Kind::kCounts) return gene.kind == Kind::kSingle && c == gene.single_cell;
        return unit(draw(g, c)) >= zero_probability(cell_mean(gene, c), gene.shape);
    }

    // Whether the files hold log2(count / size factor + 1) rather than the
    // count; the zeros stay zeros.
    bool log_normalised() const { return log_; }
    double size_factor(uint32_t c) const { return size_factors_[c]; }

    // Gene g's identifier and name, and cell c's barcode (16 bases and "-1",
    // different for every cell).
    std::string gene_id(uint32_t g) const;
    std::string gene_name(uint32_t g) const;
    std::string barcode(uint32_t c) const;

private:
    enum class Kind : uint8_t { kCounts, kAllZero, kSingle };
    struct Gene {
        double mean;      // expected count in a cell of size factor 1 and module effect 1
        Kind kind;
        uint8_t shape;    // index of the negative-binomial size parameter
        uint32_t module;  // row of module_effects_; the last row is all 1
        uint32_t single_cell;
        uint32_t single_count;
    };

    // Negative-binomial size parameters whose zero probability needs no power.
    static constexpr double kShapes[] = {0.5, 1.0, 2.0, 4.0};

    // P(count = 0) of a negative binomial of mean mu and size kShapes[shape].
    static double zero_probability(double mu, unsigned shape)
    {
        const double t = 1.0 / (1.0 + mu / kShapes[shape]);
        // Picked without a branch: neighbouring genes have different shapes.
        const double powers[] = {std::sqrt(t), t, t * t, (t * t) * (t * t)};
        return powers[shape];
    }
    static double unit(uint64_t bits) { return double(bits >> 11) * 0x1.0p-53; }

    double cell_mean(const Gene& gene, uint32_t c) const
    {
        return gene.mean * size_factors_[c] * module_effects_[size_t{gene.module} * size_factors_.size() + c];
    }
    uint64_t draw(uint32_t g, uint32_t c) const
    {
        return splitmix64_mix(key_ + (uint64_t{g} * size_factors_.size() + c + 1) * 0x9E3779B97F4A7C15ull);
    }
    // A count drawn given that it is not zero (u >= p0).
    static uint32_t nonzero_count(double mu, unsigned shape, double p0, double u, uint64_t bits);
    void scale_means(double zeros);

    uint64_t key_;
    bool log_ = false;
    std::vector<Gene> genes_;
    std::vector<double> size_factors_;
    std::vector<float> module_effects_;  // (modules + 1) x cells
};
