// Faulty programs and the exact messages, codes and lines they must produce.
#include <gmock/gmock.h>

#include "ppg_fixture.h"

namespace znmr::test {
namespace {

// A declaration X on line 1 of an otherwise complete program.
std::string inPreamble(const std::string& x) {
    return lines({"uses = gates.ini;", x, "start", "init", "relax"});
}

// A command X on line 5, after declarations of T1 (time) and A (amplitude).
std::string inMainPart(const std::string& x) {
    return lines(
        {"uses = gates.ini;", "TIME T1 = 10u;", "AMP A = 50;", "start", "init", x, "relax"});
}

// The label appears in the trace of a failure, which is the way to find the case, as all cases of
// a table fail at the same source line of check().
struct ErrorCase {
    const char* label;
    std::string program;
    // The complete list in order, not a selection: an extra follow-up message makes the case fail
    // just as a missing one does.
    std::vector<std::string> messages; // "{dir}" stands for the program's folder
};

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot be replaced again without end. The searched text must not be empty, because an empty
// string is found at each position.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (auto p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

class CompileErrors : public PpgFixture {
protected:
    void check(const std::vector<ErrorCase>& cases) {
        for (const ErrorCase& c : cases) {
            SCOPED_TRACE(c.label);
            // Every case in a folder of its own, so that no case sees another's files.
            const TempDir own;
            auto ppg = compileIn(own, c.program);
            // A copy, since the cases are const and the placeholder can be filled in only once the
            // folder of this case is known.
            std::vector<std::string> expected = c.messages;
            for (auto& m : expected)
                replaceAll(m, "{dir}", own.path().string() + "/");
            // Diagnostics are printed on a mismatch, so the messages actually produced can be read
            // next to the expected ones.
            EXPECT_EQ(ppg->Messages, expected) << diagnostics(*ppg);
            // Both flags are checked because a program that reports an error must also not count
            // as compiled.
            EXPECT_TRUE(ppg->erra);
            EXPECT_FALSE(ppg->compiled);
        }
    }

    // Writes all gate files and import files for each case, whether the case uses them or not, so
    // a program picks its variant just by the name in "uses" or "import". The files have to exist
    // before compile(), which is when they are looked up.
    static std::unique_ptr<TnmrPPG> compileIn(const TempDir& ownDir, const std::string& program) {
        ownDir.write("gates.ini", fullGates());
        // A valid gate file plus one more gate section called "file". The name is written in lower
        // case and reported as "FILE", so reserved words are found whatever their case.
        std::string reserved = minimalGates;
        ownDir.write("reserved.ini", reserved + "[file]\nKind=LOGIC\nBitLength=1\nChannel=1\n"
                                                "FILE_0=9\n");
        // Cuts out one section by joining the text before its header to the text from the next
        // header on. This needs the F1TOGGLEPHASE section to stand directly before F2TOGGLEPHASE
        // in minimalGates: a section between them would vanish too, and a missing F2 header would
        // make substr throw.
        std::string noToggle = minimalGates;
        noToggle = noToggle.substr(0, noToggle.find("[F1TOGGLEPHASE]")) +
                   noToggle.substr(noToggle.find("[F2TOGGLEPHASE]"));
        ownDir.write("notoggle.ini", noToggle);
        // The fault is on the third line, behind two good ones, so the reported line shows that
        // counting restarts within the imported file.
        ownDir.write("inc.ppg", lines({"pulse(1u)", "pulse(2u)", "pulse(3u; NOPE)"}));
        // inc2.ppg is a valid file, so importing inc1.ppg can fail for no other reason than the
        // nested import.
        ownDir.write("inc1.ppg", lines({"import(inc2.ppg)"}));
        ownDir.write("inc2.ppg", lines({"pulse(1u)"}));
        const auto file = ownDir.write("test.ppg", program);
        auto ppg = std::make_unique<TnmrPPG>(3, file.string());
        // Loading just has to find and read the file. Even an empty or faulty program loads with
        // 0, and its errors come from compile().
        EXPECT_EQ(ppg->loadFromFile(file.string()), 0);
        ppg->compile();
        return ppg;
    }
};

// Errors about a part that is absent altogether carry line -1, as there is no source line to point
// at. Missing commands are reported one at a time: a program without "start" gets that message
// alone.
TEST_F(CompileErrors, ProgramLayout) {
    check({
        {"no start",
         lines({"uses = gates.ini;", "init", "relax"}),
         {"[ERROR (198) AT LINE -1] : Cannot find the start of the main part of the pulse "
          "program (PPG empty or \"Start\" command missing?)."}},
        {"empty file",
         "",
         {"[ERROR (198) AT LINE -1] : Cannot find the start of the main part of the pulse "
          "program (PPG empty or \"Start\" command missing?)."}},
        {"{start is a comment",
         lines({"{start", "init", "relax"}),
         {"[ERROR (198) AT LINE -1] : Cannot find the start of the main part of the pulse "
          "program (PPG empty or \"Start\" command missing?)."}},
        {"no init",
         lines({"uses = gates.ini;", "start", "relax"}),
         {"[ERROR (197) AT LINE -1] : \"Init\" command missing"}},
        {"no relax",
         lines({"uses = gates.ini;", "start", "init", "pulse(1u)"}),
         {"[ERROR (199) AT LINE -1] : Cannot find the end of the pulse program (PPG empty or "
          "\"Relax\" command missing?)."}},
        {"text after relax",
         lines({"uses = gates.ini;", "start", "init", "relax", "", "junk"}),
         {"[ERROR (200) AT LINE 5] : Syntax error at line 6"}},
    });
}

TEST_F(CompileErrors, Preamble) {
    // Many values lie just outside a limit: 2147483648 is 2^31, one more than a signed 32-bit
    // integer holds, 4294967296 is 2^32, one above the largest NA, and 32769 is one above the
    // largest AL. Values are plain numbers, so 1-2 is refused and not calculated, and a unit has
    // to touch its digits. Names and keywords are reported in upper case. The missing gate file is
    // the one case with two messages, the first of them without code or line.
    check({
        {"undeclared value", inPreamble("LOOP N = M;"), {"[ERROR (0) AT LINE 1] : Cannot find M."}},
        {"loop not whole",
         inPreamble("LOOP N = 2.5;"),
         {"[ERROR (1) AT LINE 1] : Must be integer expression!"}},
        {"int not whole",
         inPreamble("INT I = 1.5;"),
         {"[ERROR (1) AT LINE 1] : Must be integer expression!"}},
        {"point without digits",
         inPreamble("TIME T = 5.u;"),
         {"[ERROR (2) AT LINE 1] : Must be number expression!"}},
        {"bad number",
         inPreamble("AMP A = 1-2;"),
         {"[ERROR (3) AT LINE 1] : Invalid expression: 1-2"}},
        {"exponent without digits",
         inPreamble("FREQ F = 1E;"),
         {"[ERROR (3) AT LINE 1] : Invalid expression: 1E"}},
        {"duplicate",
         inPreamble("TIME T = 5u; TIME T = 6u;"),
         {"[ERROR (4) AT LINE 1] : Duplicated ID!"}},
        {"invalid character", inPreamble("# x"), {"[ERROR (6) AT LINE 1] : Invalid character: #"}},
        {"tab at statement level",
         inPreamble("\tTIME T = 5u;"),
         {"[ERROR (6) AT LINE 1] : Invalid character: \t"}},
        {"semicolon missing before start",
         inPreamble("TIME T = 5u"),
         {"[ERROR (41) AT LINE 3] : PPG empty (\"start\" missing?)."}},
        {"text after start",
         lines({"uses = gates.ini;", "start x", "init", "relax"}),
         {"[ERROR (50) AT LINE 1] : Invalid character after \"start\"."}},
        {"startup",
         lines({"uses = gates.ini;", "startup", "init", "relax"}),
         {"[ERROR (66) AT LINE 1] : Invalid command: STARTUP"}},
        {"unknown keyword",
         inPreamble("FOO = 1;"),
         {"[ERROR (66) AT LINE 1] : Invalid command: FOO"}},
        {"amplitude range",
         inPreamble("AMP A = 101;"),
         {"[ERROR (70) AT LINE 1] : Amplitude variable A is out of range. It should be between "
          "0.0 and 100.0."}},
        {"integer range",
         inPreamble("INT I = 2147483648;"),
         {"[ERROR (71) AT LINE 1] : Integer variable I is out of range. "}},
        {"loop range",
         inPreamble("LOOP N = 0;"),
         {"[ERROR (72) AT LINE 1] : Loop variable N is out of range. It should be between 1 and "
          "65535."}},
        {"time too short",
         inPreamble("TIME T1 = 24n;"),
         {"[ERROR (74) AT LINE 1] : time variable T1 is out of range. It should be between 0.04 "
          "us and 10000 s."}},
        {"time too long",
         inPreamble("TIME T1 = 10001s;"),
         {"[ERROR (74) AT LINE 1] : time variable T1 is out of range. It should be between 0.04 "
          "us and 10000 s."}},
        {"unknown aux",
         inPreamble("AUX XY = 3;"),
         {"[ERROR (120) AT LINE 1] : Unknown parameter %XY. The candidates are %NA, %AL, %PD, and "
          "%DW."}},
        {"PD too long",
         inPreamble("AUX PD = 10001s;"),
         {"[ERROR (122) AT LINE 1] : PD (Pulse Delay) is too long! it should not exceed 10000 s."}},
        {"AL too small",
         inPreamble("AUX AL = 1;"),
         {"[ERROR (123) AT LINE 1] : AL (Acquisition Length) should at least be 2."}},
        {"AL too large",
         inPreamble("AUX AL = 32769;"),
         {"[ERROR (124) AT LINE 1] : AL (Acquisition Length) should not exceed 32768."}},
        {"AL not whole",
         inPreamble("AUX AL = 2.5;"),
         {"[ERROR (125) AT LINE 1] : AL (Acquisition Length) should be an integer."}},
        {"NA not whole",
         inPreamble("AUX NA = 1.5;"),
         {"[ERROR (126) AT LINE 1] : NA (Number of Acquisitions) should be an integer."}},
        {"NA zero",
         inPreamble("AUX NA = 0;"),
         {"[ERROR (127) AT LINE 1] : NA (Number of Acquisitions) should at least be 1, and at "
          "most be 4294967295"}},
        {"NA too large",
         inPreamble("AUX NA = 4294967296;"),
         {"[ERROR (127) AT LINE 1] : NA (Number of Acquisitions) should at least be 1, and at "
          "most be 4294967295"}},
        {"DW too short",
         inPreamble("AUX DW = 24n;"),
         {"[ERROR (128) AT LINE 1] : DW (DWell time) should at least be 25 ns."}},
        {"DW too long",
         inPreamble("AUX DW = 1001m;"),
         {"[ERROR (129) AT LINE 1] : DW (DWell time) should not exceed 1 ms."}},
        {"reserved gate name",
         lines({"uses = reserved.ini;", "start", "init", "relax"}),
         {"[ERROR (130) AT LINE 0] : You are trying to define a gate parameter named \"FILE\", but "
          "it is a reserved word."}},
        {"reserved time name",
         inPreamble("TIME ACQTIME = 1u;"),
         {"[ERROR (131) AT LINE 1] : You are trying to define a time variable named \"ACQTIME\", "
          "but it is a reserved word."}},
        {"reserved variable name",
         inPreamble("LOOP NA = 3;"),
         {"[ERROR (132) AT LINE 1] : You are trying to define a variable \"NA\", but it is a "
          "reserved word."}},
        {"uses without =",
         lines({"uses gates.ini;", "start", "init", "relax"}),
         {"[ERROR (140) AT LINE 0] : \"=\" expected after \"uses\"."}},
        {"uses without ;",
         lines({"uses = gates.ini", "start", "init", "relax"}),
         {"[ERROR (141) AT LINE 2] : \";\" is missing in the \"uses\" command."}},
        {"second uses",
         inPreamble("uses = gates.ini;"),
         {"[ERROR (142) AT LINE 1] : Multiple usage of a \"uses\" command."}},
        {"clk without =",
         inPreamble("CLK 160;"),
         {"[ERROR (143) AT LINE 1] : \"=\" expected after \"CLK\"."}},
        {"clk without ;",
         inPreamble("CLK = 160"),
         {"[ERROR (144) AT LINE 3] : \";\" is missing in the \"CLK\" command."}},
        {"clk not a number",
         inPreamble("CLK = abc;"),
         {"[ERROR (145) AT LINE 1] : Invalid number in the \"CLK\" command."}},
        {"clk zero",
         inPreamble("CLK = 0;"),
         {"[ERROR (145) AT LINE 1] : Invalid number in the \"CLK\" command."}},
        {"clk negative",
         inPreamble("CLK = -160;"),
         {"[ERROR (145) AT LINE 1] : Invalid number in the \"CLK\" command."}},
        {"unit apart from digits",
         inPreamble("TIME T1 = 5 u;"),
         {"[ERROR (150) AT LINE 1] : Unit of time (n, u, m, or s) is missing!"}},
        {"missing gate file",
         lines({"uses = missing.ini;", "start", "init", "relax"}),
         {"Gate definition file \"{dir}MISSING.INI\" is not found.",
          "[ERROR (101) AT LINE 0] : Failed to read the gate-definition file MISSING.INI."}},
    });
}

TEST_F(CompileErrors, MainPart) {
    // At 160 MHz, 24 ns is 3.84 counts, below the minimum of 4, and 10000 s is 1.6e12 counts, more
    // than ten hex digits can hold (about 1.1e12). At 100 MHz, 0.49 us is 49 counts, one short of
    // the 50 needed for five frequency lines of 10. The last two cases contain no gate in their
    // text: "init" itself needs F1PHASEPOINTER_INIT and "relax" needs F1TOGGLEPHASE, so the errors
    // point at those commands.
    check({
        {"unclosed delay", inMainPart("delay(10u"), {"[ERROR (0) AT LINE 6] : Cannot find )."}},
        {"undeclared duration",
         inMainPart("pulse(T9; TX)"),
         {"[ERROR (0) AT LINE 5] : Cannot find T9."}},
        {"loop count zero", inMainPart("loop(1; 0)"), {"[ERROR (5) AT LINE 5] : Out of range!"}},
        {"semicolon after command",
         inMainPart("pulse(10u);"),
         {"[ERROR (6) AT LINE 5] : Invalid character: ;"}},
        {"comma before )",
         inMainPart("pulse(10u; TX,)"),
         {"[ERROR (8) AT LINE 5] : \",\" cannot be followed by \")\"."}},
        {"junk after duration",
         inMainPart("pulse(10u x)"),
         {"[ERROR (10) AT LINE 5] : \";\" or \")\" expected."}},
        {"loop unit 3",
         inMainPart("loop(3; 5)"),
         {"[ERROR (21) AT LINE 5] : Available loop units are 1 or 2!"}},
        {"loop unit open twice",
         inMainPart("loop(1; 5)\nloop(1; 5)\nendlp(1)"),
         {"[ERROR (22) AT LINE 6] : Loop counter 1 is not closed."}},
        {"loop open at the end",
         inMainPart("loop(2; 5)"),
         {"[ERROR (22) AT LINE 6] : Loop counter 2 is not closed."}},
        {"endlp without loop",
         inMainPart("endlp(2)"),
         {"[ERROR (23) AT LINE 5] : You are trying either to close loop 2 that does not exist, or "
          "to cross loop-endlp and async-sync cycles."}},
        {"too short",
         inMainPart("pulse(24n)"),
         {"[ERROR (27) AT LINE 5] : Time duration must not be shorter than 4 clock counts."}},
        {"too long", inMainPart("pulse(10000s)"), {"[ERROR (28) AT LINE 5] : Time too long!"}},
        {"unknown command",
         inMainPart("bogus(1u)"),
         {"[ERROR (66) AT LINE 5] : Invalid command: BOGUS"}},
        {"gate starting with -",
         inMainPart("pulse(10u; -TX)"),
         {"[ERROR (102) AT LINE 5] : Invalid gate identifier-."}},
        {"unknown gate",
         inMainPart("pulse(10u; NOPE)"),
         {"[ERROR (103) AT LINE 5] : Gate identifier \"NOPE\" is not defined."}},
        {"unknown gate with a long name",
         inMainPart("pulse(10u; TX, no_such_gate_with_a_name_of_forty_chars)"),
         {"[ERROR (103) AT LINE 5] : Gate identifier \"NO_SUCH_GATE_WITH_A_NAME_OF_FORTY_CHARS\" "
          "is not defined."}},
        {"unknown command with a long name",
         inMainPart("a_command_name_longer_than_thirty_two_chars(1u)"),
         {"[ERROR (66) AT LINE 5] : Invalid command: A_COMMAND_NAME_LONGER_THAN_THIRTY_TWO_CHARS"}},
        {"logic gate with argument",
         inMainPart("pulse(10u; TX(1))"),
         {"[ERROR (104) AT LINE 5] : The gate TX is defined as a logic gate and should not be "
          "followed by a parenthesis."}},
        {"amplitude without argument",
         inMainPart("pulse(10u; AMP)"),
         {"[ERROR (105) AT LINE 5] : The gate AMP is defined as an amplitude gate and should "
          "have a parameter."}},
        {"number as gate",
         inMainPart("pulse(10u; 3)"),
         {"[ERROR (106) AT LINE 5] : Number can no longer be used for the gates. Please define a "
          "gate variable."}},
        {"gate twice",
         inMainPart("pulse(10u; TX, TX)"),
         {"[ERROR (107) AT LINE 5] : Multiple usage of gate variable \"TX\"."}},
        {"logic vector without argument",
         inMainPart("pulse(10u; IV)"),
         {"[ERROR (108) AT LINE 5] : The gate \"IV\" is defined as a logic_vector gate and should "
          "have a parameter."}},
        {"AD9858 without argument",
         inMainPart("pulse(10u; DDS)"),
         {"[ERROR (109) AT LINE 5] : The gate \"DDS\" is defined as an AD9858 gate and should have "
          "a parameter."}},
        {"AD9858 profile 5", inMainPart("pulse(10u; DDS(5; 100))"), {"[ERROR (111) AT LINE 5] : "}},
        {"AD9858 frequency not a number",
         inMainPart("pulse(10u; DDS(abc))"),
         {"[ERROR (112) AT LINE 5] : The second parameter of AD9858 gate \"DDS\" must be a number "
          "expression (frequency in MHz)."}},
        {"AD9858 negative frequency",
         inMainPart("pulse(10u; DDS(-5))"),
         {"[ERROR (113) AT LINE 5] : Frequency is out of range."}},
        {"AD9858 in a wait",
         inMainPart("wait_h(TRIG_E; DDS(100))"),
         {"[ERROR (115) AT LINE 5] : Frequency cannot be set in the wait_H/wait_L commands."}},
        {"integer without argument",
         inMainPart("pulse(10u; INTG)"),
         {"[ERROR (116) AT LINE 5] : The gate \"INTG\" is defined as an integer gate and should "
          "have a parameter."}},
        {"unknown trigger",
         inMainPart("wait_h(TRIG_X)"),
         {"[ERROR (250) AT LINE 5] : The 1st argument of the wait_H/wait_L command should be "
          "TRIG_E, TRIG_R, TRIG_0, TRIG_1, TRIG_2, or TRIG_3"}},
        {"junk after trigger",
         inMainPart("wait_l(TRIG_E x)"),
         {"[ERROR (251) AT LINE 5] : In the wait_H/wait_L command, \";\" or \")\" expected after "
          "TRIG_?"}},
        {"amplitude above 100",
         inMainPart("pulse(10u; AMP(150))"),
         {"[ERROR (300) AT LINE 5] : The parameter for amplitude gate AMP is out of range (0 to "
          "100)."}},
        {"amplitude not a number",
         inMainPart("pulse(10u; AMP(x 1))"),
         {"[ERROR (3) AT LINE 5] : Invalid expression: AMP(X1)"}},
        {"phase not a number",
         inMainPart("pulse(10u; PH(9 0))"),
         {"[ERROR (3) AT LINE 5] : Invalid expression: 9 0"}},
        {"integer not whole",
         inMainPart("pulse(10u; INTG(1.5))"),
         {"[ERROR (3) AT LINE 5] : Invalid expression: 1.5"}},
        {"time variable as amplitude",
         inMainPart("pulse(10u; AMP(T1))"),
         {"[ERROR (301) AT LINE 5] : \"T1\" is not an amplitude variable."}},
        {"amplitude variable as phase",
         inMainPart("pulse(10u; PH(A))"),
         {"[ERROR (302) AT LINE 5] : \"A\" is not a phase variable."}},
        {"amplitude variable as integer",
         inMainPart("pulse(10u; INTG(A))"),
         {"[ERROR (303) AT LINE 5] : \"A\" is not an integer variable."}},
        {"amplitude variable as frequency",
         inMainPart("pulse(10u; DDS(A))"),
         {"[ERROR (304) AT LINE 5] : \"A\" is not a frequency variable."}},
        {"AD9858 pulse of 49 counts",
         lines({"uses = gates.ini;", "CLK = 100;", "start", "init", "pulse(0.49u; DDS(100))",
                "relax"}),
         {"[ERROR (400) AT LINE 4] : Frequency setting on AD9858 requires >50/CLK."}},
        {"toggle gate missing",
         lines({"uses = notoggle.ini;", "start", "init", "relax"}),
         {"[ERROR (36) AT LINE 3] : A mandatory phaselist gate \"F1TOGGLEPHASE\" is not defined "
          "in the current gate definition file \"NOTOGGLE.INI\"."}},
        {"no uses",
         lines({"start", "init", "relax"}),
         {"[ERROR (103) AT LINE 1] : Gate identifier \"F1PHASEPOINTER_INIT\" is not defined."}},
    });
}

TEST_F(CompileErrors, Import) {
    check({
        {"import without (",
         inMainPart("import inc.ppg"),
         {"[ERROR (801) AT LINE 5] : Import: \"(\" expected."}},
        {"import without )",
         inMainPart("import(inc.ppg"),
         {"[ERROR (802) AT LINE 7] : Import: \")\" expected."}},
        {"missing import",
         inMainPart("import(missing.ppg)"),
         {"[ERROR (803) AT LINE 5] : Cannot open the input file \"{dir}MISSING.PPG\""}},
        {"error in an imported file",
         inMainPart("import(inc.ppg)"),
         {"[ERROR (103) AT LINE 3 OF {dir}INC.PPG] : Gate identifier \"NOPE\" is not defined."}},
        {"import from an imported file",
         inMainPart("import(inc1.ppg)"),
         {"[ERROR (800) AT LINE 1 OF {dir}INC1.PPG] : Cannot import from the imported file."}},
    });
}

// The program file is the one input whose absence is noticed by loadFromFile() and not by
// compile(), so the object is used directly here instead of through check(), whose helper expects
// loading to succeed.
TEST_F(CompileErrors, MissingProgramFile) {
    TnmrPPG ppg(3);
    const std::string missing = folder() + "nothing.ppg";
    // Failure is told by the return value, a message and the error flag together, without an
    // exception and before any compile(). The path is quoted exactly as it was passed, not in
    // upper case as for gate files and imports.
    EXPECT_EQ(ppg.loadFromFile(missing), -1);
    EXPECT_THAT(ppg.Messages, ::testing::ElementsAre("[ERROR (500) AT LINE -1] : File \"" +
                                                     missing + "\" does not exist."));
    EXPECT_TRUE(ppg.erra);
}

} // namespace
} // namespace znmr::test
