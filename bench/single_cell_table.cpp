#include "single_cell_table.h"

#include <algorithm>
#include <cmath>


namespace {

constexpr double kShapeShares[] = {0.25, 0.6, 0.85, 1.0};  // cumulative
constexpr double kModuleShare = 0.3;
constexpr uint32_t kModuleGenes = 40;
constexpr double kAllZeroShare = 0.005;
constexpr double kSingleShare = 0.005;
constexpr uint32_t kCalibrationCells = 128;
// Above this mean a count is drawn as gamma-Poisson; below, by inverting the
// distribution function with the draw that decided it was nonzero.
constexpr double kInversionLimit = 64.0;

// Gamma(shape, 1) by Marsaglia and Tsang.
double gamma_draw(Random& random, double shape)
{
    if (shape < 1.0) return gamma_draw(random, shape + 1.0) * std::pow(random.uniform(), 1.0 / shape);
    const double d = shape - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        const double x = random.normal();
        double v = 1.0 + c * x;
        if (v <= 0.0) continue;
        v = v * v * v;
        const double u = random.uniform();
        if (u < 1.0 - 0.0331 * (x * x) * (x * x) || std::log(u) < 0.5 * x * x + d * (1.0 - v + std::log(v)))
            return d * v;
    }
}

uint32_t poisson_draw(Random& random, double lambda)
{
    if (lambda > 30.0) {
        const double k = std::floor(lambda + std::sqrt(lambda) * random.normal() + 0.5);
        return k <= 0.0 ? 0 : k >= 4e9 ? 4000000000u : static_cast<uint32_t>(k);
    }
    const double limit = std::exp(-lambda);
    uint32_t k = 0;
    for (double p = random.uniform(); p > limit; p *= random.uniform()) ++k;
    return k;
}

}  // namespace

SingleCellTable::SingleCellTable(const SingleCellSettings& settings)
{
    const uint32_t genes = std::max(settings.genes, 1u);
    const uint32_t cells = std::max(settings.cells, 1u);
    Random random(settings.seed * 0x100000001B3ull + genes * 31ull + cells + 0x5C1E);
    key_ = random.next();
    log_ = settings.log;

    size_factors_.resize(cells);
    for (double& factor : size_factors_) factor = std::exp(0.6 * random.normal() - 0.18);

    const uint32_t modules = std::max(1u, static_cast<uint32_t>(genes * kModuleShare / kModuleGenes));
    module_effects_.assign(size_t{modules + 1} * cells, 1.0f);
    for (uint32_t m = 0; m < modules; ++m) {
        const double sigma = random.uniform(0.5, 1.2);
        for (uint32_t c = 0; c < cells; ++c)
            module_effects_[size_t{m} * cells + c] =
                static_cast<float>(std::exp(sigma * random.normal() - 0.5 * sigma * sigma));
    }

    genes_.resize(genes);
    for (Gene& gene : genes_) {
        const double kind = random.uniform();
        gene.kind = kind < kAllZeroShare ? Kind::kAllZero : kind < kAllZeroShare + kSingleShare ? Kind::kSingle : Kind::kCounts;
        gene.mean = std::pow(10.0, std::clamp(random.normal() * 0.9 - 1.0, -4.0, 2.5));
        const double shape = random.uniform();
        gene.shape = 0;
        while (shape >= kShapeShares[gene.shape]) ++gene.shape;
        gene.module = random.uniform() < kModuleShare ? static_cast<uint32_t>(random.next() % modules) : modules;
        gene.single_cell = static_cast<uint32_t>(random.next() % cells);
        gene.single_count = 1 + static_cast<uint32_t>(random.next() % 4);
    }
    // Drawn apart from the model, so that the other genes stay as they were.
    if (settings.constant > 0.0) {
        Random pick(settings.seed * 0x9E3779B97F4A7C15ull + 0xC0457A47);
        for (Gene& gene : genes_)
            if (pick.uniform() < settings.constant) gene.kind = Kind::kAllZero;
    }
    scale_means(std::clamp(settings.zeros, 0.5, 0.999));
}

// Scales every mean by one factor, found by bisection, so that the expected
// share of zeros over a spread of cells comes to `zeros`.
void SingleCellTable::scale_means(double zeros)
{
    const uint32_t n = std::min(cells(), kCalibrationCells);
    std::vector<uint32_t> sample(n);
    for (uint32_t k = 0; k < n; ++k) sample[k] = static_cast<uint32_t>(uint64_t{k} * cells() / n);
    double fixed = 0.0;  // expected nonzero counts of the special genes over the sample
    for (const Gene& gene : genes_)
        if (gene.kind == Kind::kSingle) fixed += double(n) / cells();
    const double wanted = (1.0 - zeros) * genes() * n;
    double low = -30.0;
    double high = 30.0;
    for (int step = 0; step < 30; ++step) {
        const double middle = 0.5 * (low + high);
        const double scale = std::exp(middle);
        double nonzero = fixed;
        for (const Gene& gene : genes_) {
            if (gene.kind != Kind::kCounts) continue;
            for (uint32_t c : sample) nonzero += 1.0 - zero_probability(scale * cell_mean(gene, c), gene.shape);
        }
        (nonzero < wanted ? low : high) = middle;
    }
    const double scale = std::exp(0.5 * (low + high));
    for (Gene& gene : genes_) gene.mean *= scale;
}

uint32_t SingleCellTable::nonzero_count(double mu, unsigned shape, double p0, double u, uint64_t bits)
{
    const double r = kShapes[shape];
    if (mu <= kInversionLimit) {
        const double q = mu / (r + mu);
        double p = p0;
        double cdf = p0;
        uint32_t k = 0;
        while (cdf <= u && p > 0.0) {
            p *= q * (k + r) / (k + 1);
            ++k;
            cdf += p;
        }
        return std::max(k, 1u);
    }
    // Nonzero was decided with probability 1 - p0; draw from the rest.
    Random random(bits);
    for (int attempt = 0; attempt < 100; ++attempt)
        if (const uint32_t k = poisson_draw(random, mu * gamma_draw(random, r) / r); k > 0) return k;
    return 1;
}

std::string SingleCellTable::gene_id(uint32_t g) const { return "GENE" + std::to_string(g + 1); }

std::string SingleCellTable::gene_name(uint32_t g) const { return "gene" + std::to_string(g + 1); }

std::string SingleCellTable::barcode(uint32_t c) const
{
    // An odd multiplier makes the 32 bits, and so the bases, differ for every cell.
    uint32_t bits = c * 0x9E3779B1u + static_cast<uint32_t>(key_);
    std::string text(16, 'A');
    for (char& base : text) {
        base = "ACGT"[bits >> 30];
        bits <<= 2;
    }
    return text + "-1";
}
