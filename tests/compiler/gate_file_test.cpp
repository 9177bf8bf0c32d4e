/*
 * Writes gate definition files into a temporary folder, reads them with TGates::readFromFile and
 * checks what the table holds afterwards. A valid file must yield info lines and gates whose
 * output sets the assigned line bits; a faulty one must return false with the expected messages.
 * Messages, gates and the failed state stay in a TGates object from one read to the next, so
 * independent cases use a fresh object and one test reads repeatedly into the same object on
 * purpose.
 */
#include "compiler/gates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace znmr {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

// A folder of its own for every test, removed afterwards.
class GateFile : public testing::Test {
protected:
    // Two random numbers in the folder name keep test processes running at the same time out of
    // each other's files.
    void SetUp() override {
        std::random_device random;
        dir = fs::temp_directory_path() /
              ("znmr_gates_" + std::to_string(random()) + "_" + std::to_string(random()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not throw for a file system error, so a folder that cannot
        // be removed does not turn a passed test into a failed one.
        fs::remove_all(dir, ec);
    }

    // Binary mode puts the line ends on disk exactly as given, which the test with Windows line
    // ends depends on. An existing file of that name is overwritten, and the stream closes on
    // return, so the text is complete before the caller reads it.
    std::string write(const std::string& name, const std::string& text) const {
        const fs::path path = dir / name;
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path.string();
    }

    // The message texts name the file; {fn} stands for it in the expectations.
    static std::vector<std::string> withName(std::vector<std::string> texts,
                                             const std::string& fn) {
        // Works on its own copy of the texts. After a replacement the search resumes behind the
        // inserted name, so a path that itself contained {fn} could not make the loop run forever.
        for (auto& t : texts) {
            for (auto at = t.find("{fn}"); at != std::string::npos; at = t.find("{fn}", at)) {
                t.replace(at, 4, fn);
                at += fn.size();
            }
        }
        return texts;
    }

    fs::path dir;
};

// Keys NAME_0 .. NAME_{n-1}, value bit i on line first + i.
std::string bitKeys(const std::string& name, int n, int first = 0) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += name + "_" + std::to_string(i) + "=" + std::to_string(first + i) + "\n";
    }
    return text;
}

// Reads one file with a section for each gate kind tested, then checks that the assigned lines
// come out of output().
TEST_F(GateFile, ValidFileDefinesEveryKind) {
    std::string text = "; gates of the test rig\n"
                       "[TXAMP]\nBitLength=10\nKind=AMPLITUDE\nchannel=1\n"
                       "caption=transmitter amplitude\n" +
                       bitKeys("TXAMP", 10, 20) +
                       // Section, key and kind names in any letter case.
                       "[txphase]\nbitlength=8\nkind=phase\nCHANNEL=2\n" + bitKeys("txphase", 8) +
                       "[GATE]\nBitLength=1\nKind=LOGIC\nchannel=1\nGATE_0=63\n"
                       "[DATA]\nBitLength=4\nKind=LOGIC_VECTOR\nchannel=3\ncaption=data lines\n" +
                       bitKeys("DATA", 4, 40) +
                       "[COUNT]\nBitLength=3\nKind=INTEGER\nchannel=1\n"
                       "COUNT_0=300\nCOUNT_1=64\nCOUNT_2=5\n"
                       "[DDS]\nBitLength=16\nKind=AD9858\nOffset=-1.25\nchannel=1\n"
                       "caption=synthesizer\n" +
                       bitKeys("DDS", 16, 48) + "[DDS2]\nBitLength=16\nKind=ad9858\nchannel=2\n" +
                       bitKeys("DDS2", 16);
    // Gate files come from Windows.
    for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.insert(at, "\r");
    }
    const std::string fn = write("rig.gat", text);

    TGates g;
    ASSERT_TRUE(g.readFromFile(fn));
    EXPECT_THAT(g.messages, IsEmpty());
    EXPECT_FALSE(g.error);
    // ElementsAre also fixes the order: gates are reported in the order of their sections, with
    // names in capitals and "no caption" where the key is absent.
    EXPECT_THAT(
        g.info,
        ElementsAre(
            " [Info] : TXAMP (transmitter amplitude) has been defined as an amplitude gate "
            "having 10 bit length.",
            " [Info] : TXPHASE (no caption) has been defined as a phase gate having 8 bit length.",
            " [Info] : GATE (no caption) has been defined as a logic gate having 1 bit length.",
            " [Info] : DATA (data lines) has been defined as a logic_vector gate having 4 bit "
            "length.",
            " [Info] : COUNT (no caption) has been defined as an integer gate having 3 bit "
            "length.",
            " [Info] : DDS (synthesizer) has been defined as an AD9858 (Offset: -1.25 MHz)  gate "
            "having 16 bit length.",
            " [Info] : DDS2 (no caption) has been defined as an AD9858 (Offset: 0 MHz)  gate "
            "having 16 bit length."));

    ASSERT_EQ(g.Count(), 7);
    const auto& amp = g[g.index("TXAMP")];
    EXPECT_EQ(amp.Kind(), TKindOfGate::amplitude);
    EXPECT_EQ(amp.caption, "transmitter amplitude");
    EXPECT_EQ(amp.output(100.0F), TlineBitsSet{0x3FF} << 20);

    const auto& phase = g[g.index("TXPHASE")];
    EXPECT_EQ(phase.Kind(), TKindOfGate::phase);
    EXPECT_EQ(phase.channel(), 2);
    // -90 degrees is the same angle as 270. On the 8-bit full scale of 255 that is 270 / 360 x 255
    // = 191.25, which matches the expected 191; a scale of 256 would give 192.
    EXPECT_EQ(phase.output(-90.0F), TlineBitsSet{191});

    EXPECT_EQ(g[g.index("GATE")].output(), TlineBitsSet{1} << 63);
    EXPECT_EQ(g[g.index("GATE")].caption, "no caption");

    const auto& data = g[g.index("DATA")];
    EXPECT_EQ(data.Kind(), TKindOfGate::logic_vector);
    EXPECT_EQ(data.channel(), 3);
    EXPECT_EQ(data.output(0b1001LL), (TlineBitsSet{1} << 40) | (TlineBitsSet{1} << 43));

    // Lines 300 and 64 do not exist: only line 5 of value bit 2 comes out.
    const auto& count = g[g.index("COUNT")];
    EXPECT_EQ(count.Kind(), TKindOfGate::int_);
    // A line number that does not exist is no fault when reading: it is kept as the assignment and
    // has no effect until output, where that bit is dropped.
    EXPECT_EQ(count.getAssignment(0), 300);
    EXPECT_EQ(count.output(7LL), TlineBitsSet{1} << 5);

    // The cast to a reference throws std::bad_cast if the table holds another gate class, so it
    // also checks that the AD9858 kind creates a TAD9858Word.
    const auto& dds = dynamic_cast<const TAD9858Word&>(g[g.index("DDS")]);
    EXPECT_EQ(dds.Offset, -1.25);
    EXPECT_EQ(dds.output(0, 0.0, 5), TlineBitsSet{1} << 63); // frequency update, value bit 15
    EXPECT_EQ(dynamic_cast<const TAD9858Word&>(g[g.index("DDS2")]).Offset, 0.0);
}

// Messages are compared as complete lists, in order. An unknown kind makes the read fail without
// any message, so the return value has to be checked separately.
TEST_F(GateFile, EveryFaultIsReported) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> messages; // {fn} is the file name
    };
    // Gives bit 0 of gate G, so it is complete for BitLength=1. Rows with a greater length add the
    // other bits or leave them out on purpose.
    const std::string amp1 = "Kind=AMPLITUDE\nchannel=1\nG_0=0\n";
    const std::string dds = "Kind=AD9858\nchannel=1\n";
    // Bits are counted from 0, so this names the second bit, key G_1.
    const std::string bitMissing = "Failed to assign the 1-th bit  for the gate [G]";
    const std::string bitLengthInvalid = "Invalid assignment of \"BitLength\" for the section [G] "
                                         "in the gate definition file \"{fn}\".";
    const std::string channelInvalid = "Invalid channel assignment for the section [G] in the "
                                       "gate definition file \"{fn}\".";
    const std::string kindMissing = "In the gate difinition file \"{fn}\", the key \"Kind\" is "
                                    "missing, or syntax is invalid.";
    // Faults in one section are reported in the order BitLength, Kind, channel. When BitLength is
    // invalid no bit is reported missing, even where no bit key is given, as in the row with
    // BitLength=x. Section names appear in capitals in the messages, so [g] is reported as [G].
    const Case cases[] = {
        {"BitLength missing",
         "[g]\n" + amp1,
         {"In the gate definition file \"{fn}\", the key \"BitLength\" is missing in the "
          "section [G]"}},
        {"BitLength empty",
         "[G]\nBitLength=\n" + amp1,
         {"In the gate definition file \"{fn}\", the key \"BitLength\" is missing in the "
          "section [G]"}},
        {"BitLength 2.5", "[G]\nBitLength=2.5\n" + amp1 + "G_1=1\n", {bitLengthInvalid}},
        {"BitLength 0", "[G]\nBitLength=0\n" + amp1, {bitLengthInvalid}},
        {"BitLength beyond 16 bits", "[G]\nBitLength=65536\n" + amp1, {bitLengthInvalid}},
        {"BitLength invalid, Kind and channel still checked",
         "[G]\nBitLength=x\nchannel=0\n",
         {bitLengthInvalid, kindMissing, channelInvalid}},
        {"Kind missing", "[G]\nBitLength=1\nchannel=1\nG_0=0\n", {kindMissing}},
        {"Kind empty", "[G]\nBitLength=1\nKind=\nchannel=1\nG_0=0\n", {kindMissing}},
        {"unknown kind: no message of its own",
         "[G]\nBitLength=1\nKind=FREQUENCY\nchannel=1\n"
         "G_0=0\n",
         {}},
        {"unknown kind: other keys still checked",
         "[G]\nBitLength=2\nKind=FREQUENCY\nchannel=1\nG_0=0\n",
         {bitMissing}},
        {"AD9858 of 17 bits",
         "[G]\nBitLength=17\n" + dds + bitKeys("G", 17),
         {"The bitLength has to be 16 for AD9858 gate parameter \"G\". (Length has been changed "
          "from 17 to 16 in Ver 0.958 and later)"}},
        {"LOGIC of 2 bits",
         "[G]\nBitLength=2\nKind=LOGIC\nchannel=1\n" + bitKeys("G", 2),
         {"The bitLength has to be 1 for logic gate parameter \"G\"."}},
        {"channel missing",
         "[G]\nBitLength=1\nKind=LOGIC\nG_0=0\n",
         {"In the gate difinition file \"{fn}\", the key \"Channel\" is missing for the section "
          "[G]."}},
        {"channel 0", "[G]\nBitLength=1\nKind=LOGIC\nchannel=0\nG_0=0\n", {channelInvalid}},
        {"channel 1.5", "[G]\nBitLength=1\nKind=LOGIC\nchannel=1.5\nG_0=0\n", {channelInvalid}},
        {"channel -1", "[G]\nBitLength=1\nKind=LOGIC\nchannel=-1\nG_0=0\n", {channelInvalid}},
        {"bit missing", "[G]\nBitLength=3\n" + amp1 + "G_2=2\n", {bitMissing}},
        {"bit not a whole number", "[G]\nBitLength=2\n" + amp1 + "G_1=1.5\n", {bitMissing}},
        {"bit not a number", "[G]\nBitLength=2\n" + amp1 + "G_1=x\n", {bitMissing}},
        {"no bits at all",
         "[G]\nBitLength=2\nKind=PHASE\nchannel=1\n",
         {"Failed to assign the 0-th bit  for the gate [G]", bitMissing}},
        {"Offset not a number",
         "[G]\nBitLength=16\n" + dds + "Offset=1.5 MHz\n" + bitKeys("G", 16),
         {"Invalid assignment of \"Offset\" for the section [G] in the gate definition file "
          "\"{fn}\"."}},
        // Windows finds the keys of the second section in the first one of that name.
        {"tx and TX",
         "[tx]\nBitLength=1\nKind=LOGIC\nchannel=1\nTX_0=0\n[TX]\n",
         {"Multiple declaration of the gate variable TX"}},
        {"faults of several sections in one pass",
         "[A]\nBitLength=1\nKind=LOGIC\nA_0=0\n[B]\nBitLength=1\nKind=LOGIC\nchannel=1\nB_0=1\n"
         "[G]\nBitLength=2\n" +
             amp1,
         {"In the gate difinition file \"{fn}\", the key \"Channel\" is missing for the section "
          "[A].",
          bitMissing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is overwritten for each row; its full path replaces {fn} in the expected
        // texts.
        const std::string fn = write("faulty.gat", c.text);
        // A fresh table per row is needed because messages and gates from an earlier read would
        // remain.
        TGates g;
        EXPECT_FALSE(g.readFromFile(fn));
        EXPECT_EQ(g.messages, withName(c.messages, fn));
    }
}

// A path that cannot be read as a gate file ends in a single message, with no follow-up messages
// about missing keys.
TEST_F(GateFile, MissingFileIsOneMessage) {
    const std::string fn = (dir / "none.gat").string();
    TGates g;
    EXPECT_FALSE(g.readFromFile(fn));
    EXPECT_THAT(g.messages, ElementsAre("Gate definition file \"" + fn + "\" is not found."));
    EXPECT_THAT(g.info, IsEmpty());

    // A folder of that name is no gate file either.
    fs::create_directory(dir / "folder.gat");
    TGates h;
    EXPECT_FALSE(h.readFromFile((dir / "folder.gat").string()));
    EXPECT_THAT(h.messages, ElementsAre("\"" + (dir / "folder.gat").string() +
                                        "\": not a regular file (a folder)"));
}

// Reading adds to the gates already in the table instead of replacing them, so a name may not
// occur again in a later file.
TEST_F(GateFile, ReadingAppendsToTheTable) {
    const std::string rx = write("rx.gat", "[RX]\nBitLength=1\nKind=LOGIC\nchannel=1\nRX_0=3\n");
    const std::string tx = write("tx.gat", "[TX]\nBitLength=1\nKind=LOGIC\nchannel=1\nTX_0=4\n");

    TGates g;
    // Takes the name TX before any file is read, so that the section in tx.gat collides with a
    // gate that came from code.
    g.add("TX", "LOGIC");
    EXPECT_TRUE(g.readFromFile(rx));
    EXPECT_EQ(g.Count(), 2);
    // The colliding gate is not added: the count stays at TX and RX.
    EXPECT_FALSE(g.readFromFile(tx));
    EXPECT_THAT(g.messages, ElementsAre("Multiple declaration of the gate variable TX"));
    EXPECT_EQ(g.Count(), 2);

    // Once an add has failed, no later read counts as a success.
    EXPECT_FALSE(g.readFromFile(write("more.gat", "[MORE]\nBitLength=1\nKind=LOGIC\nchannel="
                                                  "1\nMORE_0=5\n")));
    EXPECT_EQ(g.messages.size(), 1U);
}

// Limits the flood of messages a large BitLength with few keys would cause.
TEST_F(GateFile, MissingBitsOfAVeryWideGateAreSummedUp) {
    // Bits 0 and 299 are given; the 298 others are missing: 256 are named, the rest counted.
    const std::string fn = write("wide.ini", "[W]\nKind=INTEGER\nBitLength=300\nChannel=1\n"
                                             "W_0=1\nW_0299=2\nW_299=3\n");
    TGates gates;
    EXPECT_FALSE(gates.readFromFile(fn));
    // 256 named bits plus one summary line. Bit 0 is present, so the named ones are 1 to 256, and
    // the summary covers 257 to 298, which is 298 - 256 = 42.
    ASSERT_EQ(gates.messages.size(), 257u);
    EXPECT_EQ(gates.messages.front(), "Failed to assign the 1-th bit  for the gate [W]");
    EXPECT_EQ(gates.messages[255], "Failed to assign the 256-th bit  for the gate [W]");
    EXPECT_EQ(gates.messages.back(), "Failed to assign 42 further bits for the gate [W]");
    // The gate is in the table although the read failed, so a non-zero count does not mean the
    // file was valid.
    ASSERT_EQ(gates.Count(), 1);
    EXPECT_EQ(gates[0].getAssignment(0), 1);
    // W_0299 has a leading zero and is not taken as bit 299; the value 3 comes from W_299.
    EXPECT_EQ(gates[0].getAssignment(299), 3) << "only the plain spelling of an index names a bit";
}

} // namespace
} // namespace znmr
