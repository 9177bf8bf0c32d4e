/*
 * Replaces a stream's buffer with a filter that writes control bytes, except newline and tab, as
 * four-character escapes. Single characters and blocks both go through put.
 */
#include "cli/printable_stream.h"

#include "common/ascii.h"

namespace znmr::cli {

bool PrintableStreamBuf::put(char c) {
    if (!isControlByte(c) || c == '\n' || c == '\t')
        return target_->sputc(c) != traits_type::eof();
    char escaped[4];
    return target_->sputn(escapedControlByte(c, escaped).data(), 4) == 4;
}

PrintableStreamBuf::int_type PrintableStreamBuf::overflow(int_type c) {
    // An eof argument carries no character, so success is reported with a value other than eof.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    return put(traits_type::to_char_type(c)) ? c : traits_type::eof();
}

std::streamsize PrintableStreamBuf::xsputn(const char* s, std::streamsize n) {
    // The result counts source bytes, not the longer escaped output.
    for (std::streamsize i = 0; i < n; ++i)
        if (!put(s[i]))
            return i;
    return n;
}

int PrintableStreamBuf::sync() {
    return target_->pubsync();
}

PrintableStream::PrintableStream(std::ostream& stream)
    : stream_(stream), original_(stream.rdbuf()), filter_(original_) {
    stream_.rdbuf(&filter_);
}

PrintableStream::~PrintableStream() {
    // The stream must get its own buffer back, because filter_ is destroyed with this object.
    stream_.flush();
    stream_.rdbuf(original_);
}

} // namespace znmr::cli
