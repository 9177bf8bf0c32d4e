/*
 * Turns phase-list declarations into tables and the tables into the text of pulse statements. A
 * declaration is cut at its commas into upper-case entries, which become degrees for a pulser
 * channel or quadrature codes for the receiver. A refused declaration leaves its table unchanged
 * and its reason in msg. The gen methods rebuild source from the tables, so they must run again
 * after a table changes. Pulser lists are numbered from 1 within their channel, and both adding
 * and generating rely on those numbers having no gaps.
 */
#include "compiler/phase_lists.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "common/ascii.h"
#include "common/number_format.h"
#include "compiler/definition_head.h"

namespace znmr {

namespace {

// The pulser holds this many lists per channel; PHASELIST refuses the next one.
constexpr int maxListsPerChannel = 7;
// The longest list a declaration may give. The tables hold FMaxLength entries, but 32 is what
// the pulser is known to accept, and the message the operator sees names that figure.
constexpr int maxDeclaredLength = 32;
const char* const lengthExceeded = "Phase-list length exceeds the maximum value of 32.";

// An entry of a phase list in degrees; entry is upper case without blanks.
std::optional<float> phaseValue(const std::string& entry) {
    if (entry == "X" || entry == "+X")
        return 0.0f;
    if (entry == "Y" || entry == "+Y")
        return 90.0f;
    if (entry == "-X")
        return 180.0f;
    if (entry == "-Y")
        return 270.0f;
    // Other entries are plain degrees, kept as written and not wrapped into 0 to 360: 450 stays
    // 450.
    const auto value = parseNumber(entry);
    // The table keeps single precision; a value beyond its range has no float to become.
    if (!value || std::fabs(*value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(*value);
}

// The code of an acquisition phase, -1 for anything else; entry is upper case without blanks.
int acqPhaseCode(const std::string& entry) {
    if (entry == "X" || entry == "+X")
        return 0;
    if (entry == "Y" || entry == "+Y")
        return 1;
    if (entry == "-X")
        return 2;
    if (entry == "-Y")
        return 3;
    // Plain numbers such as 90 end here too, since the receiver accepts just the four quadrature
    // phases.
    return -1;
}

// Phases as the scanner reads them back: '.' as the decimal point whatever the locale.
std::string degrees(float r) {
    return formatGeneralC(static_cast<double>(r));
}

} // namespace

TPhaseList::TPhaseList(std::string name, int channel, int order)
    : FChannel(channel), FName(std::move(name)), FOrder(order) {}

int TPhaseList::Add(float r) {
    if (Count() >= FMaxLength)
        return -1;
    Phase.push_back(r);
    return 0;
}

int TPhaseList::Delete(int k) {
    if (k < 0 || k >= Count())
        return -1;
    Phase.erase(Phase.begin() + k);
    return 0;
}

void TPhaseList::Delete() {
    Phase.clear();
}

// A negative channel count becomes 0, which makes gen() loop over no channel at all.
TPhaseListArray::TPhaseListArray(int nChannels) : FNOfChannels(std::max(0, nChannels)) {}

int TPhaseListArray::NOfLists(int channel) const {
    return static_cast<int>(
        std::count_if(phaseList.begin(), phaseList.end(),
                      [&](const TPhaseList& l) { return l.Channel() == channel; }));
}

// Returns -1 so that a caller can record the reason and leave in one statement. A later success
// does not erase msg, so callers must go by the return value.
int TPhaseListArray::fail(std::string text) {
    msg = std::move(text);
    return -1;
}

int TPhaseListArray::Add(const std::string& s) {
    DefinitionHead head;
    // The lambda lets the head reader detect a duplicate name through index, which ignores case:
    // PH1 and ph1 are the same list.
    if (auto fault = readDefinitionHead(
            s, FNOfChannels, "Phase-list",
            [this](const std::string& name) { return index(name) >= 0; }, head))
        return fail(*fault);
    const std::string& name = head.name;
    const int channel = head.channel;
    const std::string digits = std::to_string(channel);
    std::size_t i = head.next;
    if (NOfLists(channel) >= maxListsPerChannel)
        return fail("Channel " + digits + " has already had the maximum definabe phase lists.");

    // The list joins the table only once it is complete, so a failing entry leaves the table
    // as it was.
    TPhaseList list(name, channel, NOfLists(channel) + 1);
    std::string entry;
    for (;; ++i) {
        if (i >= s.size())
            return fail("\")\" expected");
        const char c = s[i];
        // Blanks are dropped even inside an entry, so "- x" is read as "-X" and "1 80" as 180.
        if (isBlank(c))
            continue;
        if (c != ',' && c != ')') {
            entry += asciiUpper(c);
            continue;
        }
        // An empty entry is refused before ')' as well as before ',', so a stored declaration has
        // at least one phase.
        if (entry.empty())
            return fail(std::string("Phase value expected before ") + c + ".");
        const auto phase = phaseValue(entry);
        if (!phase)
            return fail("Invalid phase value.");
        // The declared limit is tested before the entry is added, so the 33rd phase is refused
        // although the table itself has room for 128.
        if (list.Count() >= maxDeclaredLength || list.Add(*phase) != 0)
            return fail(lengthExceeded);
        entry.clear();
        if (c == ')')
            break;
    }
    // The loop above stops on the ')' itself; step past it and accept nothing but blanks up to the
    // end.
    for (++i; i < s.size(); ++i)
        if (!isBlank(s[i]))
            return fail(std::string("Invalid expression: ") + s[i] + ".");

    // Everything has been checked by now, so this is the one place where a declaration changes the
    // table.
    phaseList.push_back(std::move(list));
    return 0;
}

int TPhaseListArray::index(const std::string& name) const {
    for (std::size_t k = 0; k < phaseList.size(); ++k)
        if (equalIgnoringCase(phaseList[k].Name(), name))
            return static_cast<int>(k);
    return -1;
}

int TPhaseListArray::index(int channel, int order) const {
    for (std::size_t k = 0; k < phaseList.size(); ++k)
        if (phaseList[k].Channel() == channel && phaseList[k].Order() == order)
            return static_cast<int>(k);
    return -1;
}

void TPhaseListArray::deleteList(int k) {
    if (k < 0 || k >= count())
        return;
    const auto removed = phaseList.begin() + k;
    // Channel and order are copied first because erase destroys the list and invalidates the
    // iterator, while the renumbering below still needs both.
    const int channel = removed->Channel();
    const int order = removed->Order();
    phaseList.erase(removed);
    // The next list of the channel takes order NOfLists + 1; a gap would give it the order of
    // a list already there.
    for (TPhaseList& l : phaseList) {
        if (l.Channel() == channel && l.Order() > order) {
            // An order is fixed at construction, so a renumbered list is rebuilt with its old name
            // and phases. Deleting order 2 of 1, 2, 3 turns the old 3 into 2.
            TPhaseList moved(l.Name(), channel, l.Order() - 1);
            moved.Phase = std::move(l.Phase);
            l = std::move(moved);
        }
    }
}

void TPhaseListArray::clear() {
    phaseList.clear();
    source.clear();
    msg.clear();
}

// Appends without clearing source, which lets gen() chain the channels; clearing is left to the
// two gen methods.
void TPhaseListArray::appendLines(int channel) {
    const int n = NOfLists(channel);
    if (n == 0)
        return;
    const std::string f = "F" + std::to_string(channel);
    source.push_back("pulse(1u; " + f + "PhaseCycle_Init)");
    // Lists of different channels may be mixed in the table, so they are looked up by order
    // instead of being taken by position.
    for (int order = 1; order <= n; ++order) {
        const int k = index(channel, order);
        if (k < 0)
            continue;
        const TPhaseList& l = phaseList[static_cast<std::size_t>(k)];
        const std::string list = f + "PhaseList(" + std::to_string(order) + ")";
        // This text also carries the parenthesis that closes the pulse statement, so nothing may
        // be appended after it.
        const std::string length =
            f + "PhaseMode(2), " + f + "PhaseListLength(" + std::to_string(l.Count()) + "))";
        // A setting takes two lines that differ by the added PhaseCommand, and the plain line goes
        // first. A list of four phases therefore gives 2 + 4 * 2 = 10 lines.
        source.push_back("pulse(1u; " + list + ", " + length);
        source.push_back("pulse(1u; " + f + "PhaseCommand, " + list + ", " + length);
        for (int i = 0; i < l.Count(); ++i) {
            const std::string entry = ", " + list + ", " + f + "PhaseMode(1), " + f + "Phase(" +
                                      degrees(l.Phase[static_cast<std::size_t>(i)]) + "))";
            // The first phase goes out with the pointer initialised and the later ones with a
            // toggle, so the entries must be emitted in table order.
            source.push_back("pulse(1u; " + f + (i == 0 ? "PhasePointer_Init" : "TogglePhase") +
                             entry);
            source.push_back("pulse(1u; " + f + "PhaseCommand" + entry);
        }
    }
}

void TPhaseListArray::gen(int channel) {
    source.clear();
    appendLines(channel);
}

void TPhaseListArray::gen() {
    source.clear();
    for (int channel = 1; channel <= FNOfChannels; ++channel)
        appendLines(channel);
}

int TAcqPhaseList::Add(int w) {
    if (count() >= FMaxLength)
        return -1;
    Phase.push_back(w);
    return 0;
}

int TAcqPhaseList::ReadFromString(const std::string& s) {
    // A second ACQPHASE statement appends; a failing one leaves the earlier entries alone.
    const std::size_t before = Phase.size();
    // Entries go straight into Phase while the text is still being read, so a failure has to cut
    // the list back to its length at the start of the call.
    auto fail = [&](std::string text) {
        Phase.resize(before);
        msg = std::move(text);
        return -1;
    };
    std::string entry;
    for (const char c : s) {
        if (isBlank(c))
            continue;
        if (c != ',' && c != ';') {
            entry += asciiUpper(c);
            continue;
        }
        if (entry.empty())
            return fail(std::string("Acq Phase value expected before ") + c + ".");
        const int code = acqPhaseCode(entry);
        if (code < 0)
            return fail("Invalid acquisition phase value (should be either X,Y,-X, or -Y).");
        // The limit covers the whole list, earlier statements included: with 30 entries present, a
        // statement giving three more fails on the third and the list returns to 30.
        if (count() >= maxDeclaredLength || Add(code) != 0)
            return fail(lengthExceeded);
        entry.clear();
        // The first ';' ends the statement, and text behind it is not looked at.
        if (c == ';')
            return 0;
    }
    // Reached when the text runs out before a ';', which includes an empty string; entries already
    // read are taken back.
    return fail("\";\" expected at the end of ACQPHASE setting.");
}

void TAcqPhaseList::gen() {
    source.clear();
    if (Phase.empty())
        return;
    const std::string length =
        "F1PhaseMode(2), F1PhaseListLength(" + std::to_string(count()) + "))";
    // The extra blanks line this text up with the PhaseCommand line that follows it.
    source.push_back("pulse(1u;                 ACQ_PHASE_CS, " + length);
    source.push_back("pulse(1u; F1PhaseCommand, ACQ_PHASE_CS, " + length);
    for (std::size_t i = 0; i < Phase.size(); ++i) {
        // ACQ_PHASE is given the stored code 0 to 3, not degrees: -X appears as ACQ_PHASE(2).
        const std::string entry =
            ", ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(" + std::to_string(Phase[i]) + "))";
        source.push_back(std::string("pulse(1u; ") +
                         (i == 0 ? "F1PhasePointer_Init" : "F1TogglePhase") + entry);
        source.push_back("pulse(1u; F1PhaseCommand" + entry);
    }
}

void TAcqPhaseList::clear() {
    Phase.clear();
    source.clear();
    msg.clear();
}

} // namespace znmr
