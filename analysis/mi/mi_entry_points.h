// The engine's drivers with the kernel and the forms of genes given by the
// caller. The library's public functions (build_mi_matrix_with,
// build_mi_matrix_binned, score_mi_links, collect_mi_links) call them with
// the automatic choice; the tests call them with every choice this processor
// runs. None of them changes anything beyond its own call.
#pragma once

#include <cstdint>

#include "mi_engine_choice.h"
#include "p_libadvdata.h"
#include "p_liblinks.h"

// build_mi_matrix_with (same preconditions) with the engine chosen.
bool mi_build_matrix(GeneTable gs, uint32_t sz, float threshold, AssocMatrix MI, const MiSettings& settings,
                     const MiEngineChoice& choice);

// build_mi_matrix_binned with the engine chosen.
bool mi_build_matrix_binned(const BinnedTable& table, float threshold, AssocMatrix MI, const MiSettings& settings,
                            const MiEngineChoice& choice);

// score_mi_links with the engine chosen. The cheapest forms come from the
// table's kept prepared form; other forms are prepared for this call alone.
bool mi_score_links(const BinnedTable& table, float threshold, uint32_t first, uint32_t last,
                    const MiSettings& settings, MiLinkSink sink, void* context, const MiEngineChoice& choice);
