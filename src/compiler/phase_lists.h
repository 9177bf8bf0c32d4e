#pragma once

#include <string>
#include <vector>

namespace znmr {

// One phase list of a pulser channel: the phases (degrees) a pulse that names the list steps
// through, one entry per scan.
class TPhaseList {
public:
    TPhaseList(std::string name, int channel, int order);

    int Channel() const { return FChannel; }
    int Count() const { return static_cast<int>(Phase.size()); }
    const std::string& Name() const { return FName; }
    // The list's number within its channel, 1..7.
    int Order() const { return FOrder; }

    static constexpr int FMaxLength = 128; // table capacity
    // 0, or -1 when the list is full (Count() == FMaxLength).
    int Add(float r);
    // Removes entry k; -1 when k is out of range.
    int Delete(int k);
    void Delete();

    std::vector<float> Phase; // degrees

private:
    int FChannel;
    std::string FName;
    int FOrder;
};

// The phase lists of all channels and the setup lines that load them into the pulser.
class TPhaseListArray {
public:
    explicit TPhaseListArray(int nChannels);

    int count() const { return static_cast<int>(phaseList.size()); }
    // The lists of a channel (1-based).
    int NOfLists(int channel) const;
    // Adds the list declared by s, the declaration as the compiler collects it from the
    // PHASELIST statement ("PH1=(CH1;X,-X,Y,-Y)"); 0, or -1 with msg and nothing changed.
    int Add(const std::string& s);
    // -1 when absent.
    int index(const std::string& name) const;
    int index(int channel, int order) const;
    // Removes list k (nothing when out of range); the later lists of its channel move up one
    // order, so a channel's orders stay 1..NOfLists.
    void deleteList(int k);
    void clear();

    // Replaces `source` with the setup lines of one channel (nothing when it has no list).
    void gen(int channel);
    // Replaces `source` with the setup lines of every channel, one after another.
    void gen();

    std::vector<TPhaseList> phaseList;
    std::vector<std::string> source;
    std::string msg;

private:
    int fail(std::string text);
    void appendLines(int channel);

    int FNOfChannels;
};

// The receiver's phase list: quadrature phase codes X = 0, Y = 1, -X = 2, -Y = 3.
class TAcqPhaseList {
public:
    int count() const { return static_cast<int>(Phase.size()); }

    static constexpr int FMaxLength = 128;
    // 0, or -1 when the list is full.
    int Add(int w);
    // Appends the entries of s, the text after "ACQPHASE =" ("X,Y,-X,-Y;"); 0, or -1 with msg
    // and the list as it was before the call.
    int ReadFromString(const std::string& s);
    // Replaces `source` with the acquisition setup lines (nothing for an empty list).
    void gen();
    void clear();

    std::vector<int> Phase; // codes X=0, Y=1, -X=2, -Y=3
    std::vector<std::string> source;
    std::string msg;
};

} // namespace znmr
