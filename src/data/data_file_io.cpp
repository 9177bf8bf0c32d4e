#include "data/data_file_io.h"

#include <atomic>
#include <random>
#include <system_error>

#include "common/ascii.h"
#include "common/errors.h"
#include "common/number_format.h"

namespace znmr::data_file_io {

std::string quoted(const fs::path& path) {
    return "\"" + printableText(path.string()) + "\"";
}

std::string reason(int error) {
    return std::strerror(error);
}

[[noreturn]] void failRead(const fs::path& path, const std::string& why) {
    throw FileError("Cannot read " + quoted(path) + ": " + why);
}

[[noreturn]] void failWrite(const fs::path& path, const std::string& why) {
    throw FileError("Cannot write " + quoted(path) + ": " + why);
}

std::string temporarySuffix() {
    // The process id keeps two programs apart, the counter two saves of one program; the random
    // part only makes a name left by a crash unlikely to be met again.
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return ".tmp-" + std::to_string(::getpid()) + "-" + hex(seed, 8) + "-" +
           std::to_string(counter++);
}

void commitTogether(const std::vector<std::unique_ptr<AtomicFile>>& files) {
    enum class Old { none, kept, unknown };
    struct Backup {
        fs::path name;
        Old old = Old::none;
    };
    std::vector<Backup> backups(files.size());
    const auto dropBackups = [&] {
        for (const Backup& b : backups)
            if (b.old == Old::kept)
                ::unlink(b.name.c_str());
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        backups[i].name = files[i]->target();
        backups[i].name += temporarySuffix() + ".old";
        if (::link(files[i]->target().c_str(), backups[i].name.c_str()) == 0)
            backups[i].old = Old::kept;
        else
            // A file system without hard links: the rename still replaces the file whole, but a
            // later failure cannot give it back.
            backups[i].old = errno == ENOENT ? Old::none : Old::unknown;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code ec;
        fs::rename(files[i]->temporary(), files[i]->target(), ec);
        if (!ec) {
            files[i]->committed();
            continue;
        }
        for (std::size_t k = 0; k < i; ++k) {
            if (backups[k].old == Old::kept) {
                if (::rename(backups[k].name.c_str(), files[k]->target().c_str()) == 0)
                    backups[k].old = Old::none;
            } else if (backups[k].old == Old::none) {
                ::unlink(files[k]->target().c_str());
            }
        }
        dropBackups();
        failWrite(files[i]->target(), ec.message());
    }
    dropBackups();
}

} // namespace znmr::data_file_io
