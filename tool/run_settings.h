// The settings of one run.
#pragma once

#include <cmath>
#include <cstdint>

struct RunSettings {
    int32_t _threads;     // from -t; worker threads of the scorer
    int32_t _power;       // from -p; echoed only
    float _threshold;     // from -s; a pair links when its score exceeds it
    const char* _infile;  // from -i; borrowed from the option table
    char* _outfile;       // linked-pair list path (owned)
    char* _outffile;      // filtered table path (owned)
    double _fdr = 0.0;         // from -q; 0 lists by the threshold alone
    bool _threshold_given = false;  // -s was given with a value
    char* _edges = nullptr;    // from -e; the edge table path (owned), or null
    // The optional results (borrowed from the option table, null when not
    // given) and the DPI tolerance (NaN: no filter).
    const char* _report = nullptr;
    const char* _graphml = nullptr;
    const char* _nodes = nullptr;
    double _dpi = NAN;
    bool _dpi_refused = false;  // -d was given a value that is no tolerance
};

// Threads 2, power 1, threshold 0.95, no paths.
inline void init_run_settings(RunSettings* settings)
{
    *settings = RunSettings{};
    settings->_threads = 2;
    settings->_power = 1;
    settings->_threshold = 0.95f;
}
