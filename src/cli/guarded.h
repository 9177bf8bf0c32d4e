#pragma once

#include <ostream>

#include "common/errors.h"

namespace znmr::cli {

// Runs a command's body; a file or conversion error ends it with its one line and status 2, so
// every command reports an unreadable or malformed file the same way.
template <class Body> int guarded(std::ostream& err, Body body) {
    try {
        return body();
    } catch (const FileError& e) {
        err << "znmr: " << e.what() << '\n';
    } catch (const ConversionError& e) {
        err << "znmr: " << e.what() << '\n';
    }
    return 2;
}

} // namespace znmr::cli
