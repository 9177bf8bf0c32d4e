#include "cli/program_loading.h"

namespace znmr::cli {

int loadCompiledProgram(TnmrPPG& ppg, const std::string& file, std::ostream& out,
                        std::ostream& err) {
    if (ppg.loadFromFile(file) != 0) {
        err << "znmr: pulse program \"" << file << "\" does not exist\n";
        return 2;
    }
    ppg.compile();
    if (!ppg.compiled) {
        for (const auto& line : ppg.Messages)
            out << line << '\n';
        return 1;
    }
    return 0;
}

} // namespace znmr::cli
