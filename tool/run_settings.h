// The settings of one run.
#pragma once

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
};

// Threads 2, power 1, threshold 0.95, no paths.
inline void init_run_settings(RunSettings* settings)
{
    *settings = RunSettings{2, 1, 0.95f, nullptr, nullptr, nullptr};
}
