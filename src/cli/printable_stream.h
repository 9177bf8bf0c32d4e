#pragma once

// znmr's messages name files and quote lines of the user's input, which may hold an escape
// sequence, a bell or a NUL. Every message reaches the terminal through this filter, so that no
// reader or command has to remember it: line breaks and tabs pass, every other control byte is
// shown as \xNN. Bytes from 0x80 up pass, so UTF-8 names stay readable.

#include <ostream>
#include <streambuf>

namespace znmr::cli {

class PrintableStreamBuf : public std::streambuf {
public:
    explicit PrintableStreamBuf(std::streambuf* target) : target_(target) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool put(char c);
    std::streambuf* target_;
};

// Puts the filter in front of a stream's buffer for as long as it lives.
class PrintableStream {
public:
    explicit PrintableStream(std::ostream& stream);
    ~PrintableStream();
    PrintableStream(const PrintableStream&) = delete;
    PrintableStream& operator=(const PrintableStream&) = delete;

private:
    std::ostream& stream_;
    std::streambuf* original_;
    PrintableStreamBuf filter_;
};

} // namespace znmr::cli
