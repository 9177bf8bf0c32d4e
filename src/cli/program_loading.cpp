/*
 * Loads and compiles a pulse program for the commands, and turns a refusal into a message and an
 * exit status. The reason for a refused load is worked out afterwards, by looking at the file
 * again.
 */
#include "cli/program_loading.h"

#include <filesystem>

#include "common/errors.h"
#include "common/text_file.h"

namespace znmr::cli {

std::string programLoadFailure(const TnmrPPG& refused, const std::string& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return "pulse program \"" + file + "\" does not exist";
    // Tested before the loader's own messages, so a path that exists but is no regular file is
    // described by what it is.
    if (const std::string kind = nonRegularKind(file); !kind.empty())
        return "pulse program " + notRegularFileMessage(file, kind);
    // The loader said why (unreadable, too large for a program) as it refused.
    if (!refused.Messages.empty())
        return refused.Messages.back();
    return "pulse program \"" + file + "\" cannot be read";
}

int loadCompiledProgram(TnmrPPG& ppg, const std::string& file, std::ostream& out,
                        std::ostream& err) {
    if (ppg.loadFromFile(file) != 0) {
        err << "znmr: " << programLoadFailure(ppg, file) << '\n';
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
