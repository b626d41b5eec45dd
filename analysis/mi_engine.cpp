// The fast mutual-information engine behind build_mi_matrix.
#include "always_assert.h"
#include "p_libadvdata.h"

void init_mi_settings(MiSettings* settings) { *settings = MiSettings{1, nullptr, nullptr}; }

void build_mi_matrix(GeneTable gs, const uint32_t& sz, const float& threshold, AssocMatrix MI)
{
    MiSettings settings;
    init_mi_settings(&settings);
    build_mi_matrix_with(gs, sz, threshold, MI, settings);
}

// Placeholder until the engine lands: the reference, with one progress report
// at the end.
bool build_mi_matrix_with(GeneTable gs, const uint32_t& sz, const float& threshold, AssocMatrix MI,
                          const MiSettings& settings)
{
    build_mi_matrix_reference(gs, sz, threshold, MI);
    const uint64_t pairs = uint64_t{sz} * (sz - 1) / 2;
    if (settings._progress != nullptr) return settings._progress(settings._context, pairs, pairs);
    return true;
}
