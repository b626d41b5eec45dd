// Runs a whole analysis through the installed library's one header, as the
// tool does: loads the table, scores it and writes the pair list and the
// filtered table, so that both can be compared with the tool's byte for byte.
#include <cstdio>

#include <tolbrane/tolbrane.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TABLE PAIRS FILTERED\n", argv[0]);
        return 2;
    }
    InputTable table;
    LoadFailure failure;
    if (!load_input_table(argv[1], &table, &failure)) {
        std::fprintf(stderr, "%s (%s)\n", load_failure_text(failure).c_str(), load_status_name(failure.status));
        return 1;
    }
    RunOptions options;
    init_run_options(&options);
    const RunOutcome outcome = write_run_results(table, ResultPaths{argv[2], argv[3], Unwritable::kThrow}, options);
    return outcome.pairs_written && outcome.filtered_written ? 0 : 1;
}
