#pragma once

#include <optional>
#include <string>
#include <vector>

namespace znmr {

// What a channel does at the end of its asynchronous sequence: run it again until a SYNC brings
// the channel back (continue), or stop there and wait for the SYNC (standby).
enum class TAsyncMode { asContinue, asStandby };

// One asynchronous sequence declared after the relax line: the block's text, which channel 2 or
// 3 runs on its own while channel 1 goes on with the main sequence.
class TAsyncPPG {
public:
    // The number of ASYNC lines that jump into the sequence.
    int Count() const { return static_cast<int>(FWhereIs.size()); }
    // The listing index of the k-th ASYNC line; -1 when k is out of range.
    int whereIs(int k) const;
    void addWhereIs(int line) { FWhereIs.push_back(line); }

    std::string name; // upper case
    int channel = 2;  // 2 or 3
    // Empty lines ahead of and after the body, so that a line's number in this text plus the
    // compiler's lineOffset names the line in the program file (see readTrailer).
    std::vector<std::string> sequence;
    int address = 0;   // index of the sequence's first compiled line in its channel's listing
    bool used = false; // an ASYNC command names it
    TAsyncMode asyncMode = TAsyncMode::asContinue;

private:
    std::vector<int> FWhereIs;
};

// The asynchronous sequences of a program in declaration order.
class TAsyncPPGList {
public:
    int length() const { return static_cast<int>(asyncPPG.size()); }
    // The position of the sequence named so (case-blind); -1 when absent.
    int index(const std::string& name) const;
    // Appends a copy of a's name, channel, mode and text; the compiled state (address, used, the
    // ASYNC lines) starts afresh.
    void add(const TAsyncPPG& a);
    void clear();

    std::vector<TAsyncPPG> asyncPPG;
    int itemIndex = -1; // the sequence being compiled
};

// A fault of the trailer: its code, the 0-based index in the program file of the line the
// message names, and the inserted values in the order of the message text.
struct TrailerFault {
    int code;
    int fileLine;
    std::vector<std::string> args;
};

// Reads the lines after the relax line. trailer = those lines; firstFileLine = the 0-based index
// in the program file of trailer[0]. Appends the sequences to `list`. Returns the first fault,
// which stops the reading, or std::nullopt.
std::optional<TrailerFault> readTrailer(const std::vector<std::string>& trailer, int firstFileLine,
                                        TAsyncPPGList& list);

} // namespace znmr
