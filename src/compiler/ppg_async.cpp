// ASYNC and SYNC in the main part, and the asynchronous sequences compiled after it.
#include <array>

#include "common/number_format.h"
#include "compiler/instruction_line.h"
#include "compiler/ppg_compilation.h"

namespace znmr {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Reads the name up to the closing parenthesis, looks it up and, on the sequence's own channel,
// leaves a placeholder line that compileAsyncSequences overwrites. Once asyncFlag is set, pulses,
// delays and loops are still parsed but emit nothing until cmdSync clears it.
void PpgCompilation::cmdAsync(const ScanPos& start) {
    skipBlanks();
    if (EndOfFile || ch != '(') {
        reportErrorAt(start, 228);
        return;
    }
    nextChar();
    std::string name;
    if (!collectUpTo(")", true, name)) {
        reportError(226);
        return;
    }
    nextChar();
    const int k = asyncPPGList.index(name);
    if (k < 0) {
        reportErrorAt(start, 224, {name});
        return;
    }
    TAsyncPPG& sequence = asyncPPGList.asyncPPG[static_cast<std::size_t>(k)];
    // The statement is checked for every channel, but only the sequence's own channel changes
    // state or gets a line.
    if (sequence.channel != currentCH)
        return;
    if (asyncFlag) {
        reportErrorAt(start, 232, {name, std::to_string(currentCH)});
        return;
    }
    asyncFlag = true;
    // Must come before emitLine: the listing size is now the index the placeholder is about to
    // take.
    sequence.addWhereIs(listingSize());
    sequence.used = true;
    // Filled in with the jump once the sequence's address is known.
    emitLine("", "1", "");
}

void PpgCompilation::cmdSync(const ScanPos& start) {
    skipBlanks();
    if (EndOfFile || ch != '(') {
        reportErrorAt(start, 229);
        return;
    }
    nextChar();
    // Indexed directly by channel number, so slots 0 and 1 stay false.
    std::array<bool, 4> named{};
    while (true) {
        skipBlanks();
        std::string digits;
        // The cap keeps the number small enough to parse; a thirteenth digit is left in ch and
        // ends in error 230.
        while (!EndOfFile && isDigit(ch) && digits.size() < 12) {
            digits += ch;
            nextChar();
        }
        if (digits.empty() || EndOfFile || (ch != ',' && ch != ')')) {
            reportError(230);
            return;
        }
        const long long c = *parseInteger(digits);
        // Has to precede the lookup in named, which holds only four entries.
        if (c != 2 && c != 3) {
            reportError(231);
            return;
        }
        if (named[static_cast<std::size_t>(c)]) {
            reportError(234, {std::to_string(c)});
            return;
        }
        named[static_cast<std::size_t>(c)] = true;
        if (c == currentCH) {
            if (!asyncFlag) {
                reportError(233, {std::to_string(c)});
                return;
            }
            asyncFlag = false;
        }
        if (ch == ')')
            break;
        nextChar();
    }
    nextChar();
    // The other channels need only the cleared flag; the pulse itself is channel 1's. SYNC(2,3)
    // sets both top bits, giving the word C0000000 00000000.
    if (currentCH != 1)
        return;
    // Channel 1's lines 62 and 63 tell channels 2 and 3 to come back to the main sequence.
    TlineBitsSet word = 0;
    if (named[2])
        word |= TlineBitsSet{1} << 62;
    if (named[3])
        word |= TlineBitsSet{1} << 63;
    const char* to =
        named[2] && named[3] ? "channels 2 and 3" : (named[2] ? "channel 2" : "channel 3");
    // Operand 0 lasts 4 counts because the pulser adds kOutBaseCounts.
    emitInstruction(opcode::OUT, 0, word, "1",
                    std::string("OUT (0xA1) for 4 CLK counts (SYNC pulse to ") + to + ")");
}

void PpgCompilation::compileAsyncSequences() {
    lineOffset = static_cast<int>(preamble.size() + mainPPG.size());
    // A flag still set here would make the sequence's own pulses and delays parse without
    // emitting.
    asyncFlag = false;
    const auto c = static_cast<std::size_t>(currentCH - 1);
    for (std::size_t i = 0; i < asyncPPGList.asyncPPG.size() && !erra; ++i) {
        TAsyncPPG& sequence = asyncPPGList.asyncPPG[i];
        if (sequence.channel == currentCH) {
            if (!sequence.used)
                addWarning("[Warning] : An asynchronous sequence \"" + sequence.name +
                           "\" is not called by the main sequnece.");
            // Taken before any statement is compiled, so it is the sequence's first line and the
            // target of its ASYNC jumps.
            sequence.address = listingSize();
            asyncPPGList.itemIndex = static_cast<int>(i);

            workingLines.clear();
            addWorkingLines(sequence.sequence);
            EndOfFile = false;
            imported = false;
            lnum = 0;
            nextLine();
            asyncQ = true;
            statementLoop();
            asyncQ = false;
            if (erra)
                return;

            // continue: the sequence repeats until it is synchronised; standby: it waits on
            // its last line.
            const int target =
                sequence.asyncMode == TAsyncMode::asContinue ? sequence.address : listingSize();
            // For a sequence at 040 with five lines, the jump stands at 045: continue targets 040,
            // standby targets 045, the jump itself.
            emitLine(
                instructionLine(listingSize(), opcode::JUMP, static_cast<std::uint64_t>(target), 0),
                "1", "JUMP (0xB0) to " + hex(static_cast<unsigned long long>(target), 3));
            for (int k = 0; k < sequence.Count(); ++k) {
                const auto at = static_cast<std::size_t>(sequence.whereIs(k));
                if (at >= compiledPPG[c].size())
                    continue;
                // Replaced in place, so no later address shifts. A call at 012 to a sequence at
                // 040 becomes "012 = AA 0000000040 00000000 00000000".
                compiledPPG[c][at] =
                    instructionLine(static_cast<int>(at), opcode::ASYNC,
                                    static_cast<std::uint64_t>(sequence.address), 0);
                mnemonic[c][at] = "ASYNC (0xAA): jump to " +
                                  hex(static_cast<unsigned long long>(sequence.address), 3);
            }
        }
        // Sequences of other channels count too, since their text also takes up source lines;
        // skipping them would shift the reported line numbers of later sequences.
        lineOffset += static_cast<int>(sequence.sequence.size());
    }
}

} // namespace znmr
