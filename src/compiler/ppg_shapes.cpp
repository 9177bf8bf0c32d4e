// Shaped pulses in the listing: the load lines at the start of each channel and the lines that
// select a shape for one pulse.
#include <algorithm>
#include <utility>

#include "compiler/instruction_line.h"
#include "compiler/ppg_compilation.h"

namespace znmr {

std::string PpgCompilation::shapeSelectLine(const TShapedPulse& shape) const {
    return instructionLine(listingSize(), opcode::SHAPE_SELECT,
                           static_cast<std::uint64_t>(shape.Order()), 0);
}

std::string PpgCompilation::shapeSelectDescription(const TShapedPulse& shape) const {
    return shape.Name() + ": " + std::to_string(shape.Order()) + "th shaped pulse in channel " +
           std::to_string(currentCH);
}

void PpgCompilation::emitShapeLoadLines() {
    auto push = [this](std::string line, std::string description) {
        emitLine(std::move(line), "1", std::move(description));
    };
    for (const TShapedPulse& shape : shapedPulseArray.Shape) {
        if (shape.Channel() != currentCH)
            continue;
        const std::string& name = shape.Name();
        const std::string selected = shapeSelectDescription(shape);
        push(shapeSelectLine(shape), selected);
        // The table entry's word: the number of steps in bits 31..16, the start in 15..0.
        const auto table = static_cast<TlineBitsSet>(shape.Count()) << 16 |
                           static_cast<TlineBitsSet>(shape.address);
        push(instructionLine(listingSize(), opcode::SHAPE_TABLE, 0, table),
             name + ": starting address is " + std::to_string(shape.address) +
                 ", number of steps is " + std::to_string(shape.Count()));
        push(shapeSelectLine(shape), selected);
        for (int k = 0; k < shape.nOfLines(); ++k) {
            const int last = std::min(5 * k + 5, shape.Count());
            const TShapedPulse::DataFields data = shape.dataFields(k);
            push(instructionLine(listingSize(), opcode::SHAPE_DATA, data.operand, data.word),
                 name + ": " + std::to_string(k) + "th line of the shaped pulse (" +
                     std::to_string(last) + "th down to " + std::to_string(5 * k) + "th data )");
        }
    }
}

bool PpgCompilation::emitShapeSelection(const ScanPos& start, std::uint64_t counts) {
    const int k = shapedPulseArray.index(currentCH, shapedPulseIndex);
    if (k < 0) {
        reportErrorAt(start, 80,
                      {"no shaped pulse of order " + std::to_string(shapedPulseIndex) +
                       " in channel " + std::to_string(currentCH) + "."});
        return false;
    }
    TShapedPulse& shape = shapedPulseArray.Shape[static_cast<std::size_t>(k)];
    // Each point lasts the same number of counts; the field holds four hexadecimal digits, so
    // a count that does not fit would play a different pulse than the one written.
    const std::uint64_t update =
        shape.Count() > 0 ? counts / static_cast<std::uint64_t>(shape.Count()) : 0;
    if (update < 1 || update > 0xFFFF) {
        reportErrorAt(start, 5);
        return false;
    }
    shape.updateCount = static_cast<int>(update);
    emitLine(shapeSelectLine(shape), "1", shapeSelectDescription(shape));
    emitLine(instructionLine(listingSize(), opcode::SHAPE_UPDATE, update, 0), "1",
             shape.Name() + ": update count is " + std::to_string(update));
    return true;
}

} // namespace znmr
