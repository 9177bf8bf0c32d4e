#pragma once

#include <stdexcept>
#include <string>

namespace znmr {

// A file could not be read or written. Thrown only for file-system failures; the window and
// znmr catch it at the top level and show its text.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that must be a number is not one.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace znmr
