// Every reader against paths that are not regular files, or are text files too large to read:
// each must refuse at once, naming the file and what it is. A FIFO without a writer would hang a
// reader that opens it blocking, so a regression here shows as a test that never ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "acquisition/experiment_file.h"
#include "cli/compile_command.h"
#include "cli/data_commands.h"
#include "cli/printable_stream.h"
#include "common/errors.h"
#include "common/ini_file.h"
#include "common/text_file.h"
#include "compiler/gates.h"
#include "data/fid.h"
#include "data/process_recipe.h"
#include "data/processed_output.h"
#include "ppg_fixture.h"
#include "simulator/sample.h"
#include "temp_dir.h"

namespace znmr {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using ::testing::HasSubstr;

// The message a reader gave for `bad`, the file it was made to read; "" when it accepted it.
using Reader = std::function<std::string(const TempDir& dir, const fs::path& bad)>;

// Turns a thrown refusal into text, so that readers that throw and readers that report in other
// ways can share one table. Only exceptions derived from std::exception are caught; others would
// end the test.
template <class Body> std::string messageOf(Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Joins both streams, because the compiler's own errors go to standard output while a program that
// cannot be opened is reported on the error stream.
std::string compileMessages(const fs::path& program) {
    std::ostringstream out, err;
    cli::runCompile({program.string(), "", false}, out, err);
    return out.str() + err.str();
}

struct ReaderCase {
    const char* name;
    const char* fileName; // the name the bad path gets
    bool text;            // read whole, so under the size limit
    Reader read;
    bool program = false; // under the smaller limit of a pulse program
};

const ReaderCase readers[] = {
    {"parameter file", "in.sm2p", true,
     [](const TempDir&, const fs::path& bad) {
         return messageOf([&] { TFID_2D(0, 0).Readsm2pFile(bad.string()); });
     }},
    {"data file", "in.sm2d", false,
     [](const TempDir&, const fs::path& bad) {
         return messageOf([&] { TFID_2D(10, 4).Readsm2dFile(bad.string()); });
     }},
    {"Bruker acqus", "acqus", true,
     [](const TempDir&, const fs::path& bad) {
         return messageOf([&] { TFID_2D(0, 0).ReadAvanceParFile(bad.string()); });
     }},
    {"Bruker ser", "ser", false,
     [](const TempDir&, const fs::path& bad) {
         return messageOf([&] { TFID_2D(10, 4).ReadAvanceDataFile(bad.string()); });
     }},
    {"Varian procpar", "procpar", true,
     [](const TempDir&, const fs::path& bad) {
         return messageOf([&] { TFID_2D(0, 0).ReadVnmrFile(bad.string()); });
     }},
    {"Varian fid", "fid", false,
     [](const TempDir&, const fs::path& bad) {
         return messageOf([&] { TFID_2D(10, 4).ReadVnmrDataFile(bad.string()); });
     }},
    {"pulse program", "bad.ppg", true,
     [](const TempDir&, const fs::path& bad) { return compileMessages(bad); }, true},
    {"imported file", "bad.ppg", true,
     [](const TempDir& dir, const fs::path&) {
         // The gate file and the main program are good, so the import is what fails. The import
         // names the bad file without a folder, so main.ppg has to be written beside it.
         dir.write("gates.ini", test::fullGates());
         return compileMessages(dir.write(
             "main.ppg", "uses = gates.ini;\r\nstart\r\ninit\r\nimport(bad.ppg)\r\nrelax\r\n"));
     },
     true},
    // Named in a program, the gate file is looked for without regard to case: what answers to
    // the name is refused for what it is, not as missing.
    {"gate file of a program", "gates.ini", true,
     [](const TempDir& dir, const fs::path&) {
         return compileMessages(
             dir.write("main.ppg", "uses = gates.ini;\r\nstart\r\ninit\r\nrelax\r\n"));
     }},
    {"gate file", "gates.ini", true,
     [](const TempDir&, const fs::path& bad) {
         // Gate errors are collected in messages instead of being thrown, so the first one is
         // returned rather than a caught exception.
         TGates gates;
         gates.readFromFile(bad.string());
         return gates.messages.empty() ? std::string() : gates.messages.front();
     }},
    {"recipe", "steps.txt", true,
     [](const TempDir&, const fs::path& bad) {
         return messageOf([&] { readRecipeFile(bad.string()); });
     }},
    {"add= operand", "ref.sm2p", true,
     [](const TempDir& dir, const fs::path& bad) {
         // Builds a valid input set first, so that the refusal can only come from the operand.
         // Saving it also writes in.sm2d, which is then copied to serve as the operand's data
         // file.
         TFID_2D set(10, 4);
         set.add();
         saveProcessedData(set, (dir.path() / "in.sm2p").string());
         // The operand's data file is good; only its parameter file is bad.
         fs::copy_file(dir.path() / "in.sm2d", fs::path(bad).replace_extension(".sm2d"));
         std::ostringstream out, err;
         cli::runProcess((dir.path() / "in.sm2p").string(), (dir.path() / "out.sm2p").string(),
                         {"add=" + bad.string()}, out, err);
         // runProcess reports the refusal on its error stream, so that is the text to return.
         return err.str();
     }},
    {"experiment file", "run.exp", true,
     [](const TempDir&, const fs::path& bad) {
         return messageOf([&] { acquisition::loadExperiment(bad.string()); });
     }},
    {"nmr.ini", "nmr.ini", true,
     [](const TempDir&, const fs::path& bad) { return messageOf([&] { IniFile::load(bad); }); }},
    {"sample file", "sample.ini", true,
     [](const TempDir&, const fs::path& bad) {
         return messageOf([&] { sim::readSample(bad.string()); });
     }},
};

// One thing that can stand where a file is expected. Kinds with textOnly set are left out for
// readers of binary data, which are not under the size limit.
struct BadKind {
    const char* name;
    bool textOnly;
    // Makes the bad path and returns the text its refusal must hold.
    std::function<std::string(const fs::path& bad)> make;
};

const BadKind kinds[] = {
    {"FIFO", false,
     [](const fs::path& bad) {
         // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
         // to return a string.
         EXPECT_EQ(::mkfifo(bad.c_str(), 0600), 0);
         return notRegularFileMessage(bad, "a FIFO");
     }},
    {"folder", false,
     [](const fs::path& bad) {
         fs::create_directory(bad);
         return notRegularFileMessage(bad, "a folder");
     }},
    {"link to /dev/zero", false,
     [](const fs::path& bad) {
         // The link must be judged by what it points to. Reading /dev/zero never comes to an end,
         // so a reader that went by the link alone would not stop.
         fs::create_symlink("/dev/zero", bad);
         return notRegularFileMessage(bad, "a device");
     }},
    {"oversize text", true,
     [](const fs::path& bad) {
         // Sparse: no 64 MiB are written.
         { std::ofstream touch(bad); }
         // One byte over the limit, the smallest size that must be refused. The file has to exist
         // before it can be resized, which is why it is created and closed first.
         fs::resize_file(bad, maxTextFileBytes + 1);
         // The sizes are written out, 64 x 1024 x 1024 = 67108864 and one more, so changing
         // maxTextFileBytes means changing this text too.
         return "\"" + bad.string() + "\": too large for a text file (67108865 bytes; the " +
                "limit is 67108864)";
     }},
};

TEST(BadInputFiles, EveryReaderRefusesWhatIsNoRegularFileNamingIt) {
    for (const ReaderCase& reader : readers) {
        for (const BadKind& kind : kinds) {
            if (kind.textOnly && !reader.text)
                continue;
            SCOPED_TRACE(std::string(reader.name) + ", " + kind.name);
            const TempDir dir;
            const fs::path bad = dir.path() / reader.fileName;
            std::string expected = kind.make(bad);
            // A program is refused by its size long before the limit of any text: the pulser
            // holds 2048 lines a channel (a 55 MB program took 1.55 GB to compile).
            if (reader.program && kind.textOnly)
                expected = "\"" + bad.string() +
                           "\": too large for a pulse program (67108865 bytes; the limit is "
                           "1048576, 2048 sequence lines of 512 characters)";
            EXPECT_THAT(reader.read(dir, bad), HasSubstr(expected));
        }
    }
}

// A name is input too: an escape sequence in it must not reach the terminal. The messages reach
// it through znmr's filter on standard error, as here.
TEST(BadInputFiles, ControlBytesOfAMissingFilesNameAreShownEscaped) {
    for (const ReaderCase& reader : readers) {
        SCOPED_TRACE(reader.name);
        const TempDir dir;
        // The control bytes go in front of the usual name, so the extension stays as the reader
        // expects. Nothing is created at this path by the test itself.
        const fs::path bad = dir.path() / ("x\x1b[2J\a" + std::string(reader.fileName));
        std::ostringstream terminal;
        {
            // The filter works on the stream for as long as it lives. The inner block ends its
            // life before the text is examined.
            const cli::PrintableStream filtered(terminal);
            terminal << reader.read(dir, bad);
        }
        EXPECT_EQ(terminal.str().find_first_of("\x1b\a"), std::string::npos) << terminal.str();
    }
}

TEST(PrintableStream, ControlBytesAreShownOthersPass) {
    const struct {
        std::string in, shown;
    } cases[] = {
        {"plain \"text\"\n", "plain \"text\"\n"},
        {"tab\there", "tab\there"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1b[2J\a\r\x7f", "\\x1B[2J\\x07\\x0D\\x7F"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
    };
    for (const auto& c : cases) {
        std::ostringstream terminal;
        {
            const cli::PrintableStream filtered(terminal);
            terminal << c.in << std::flush;
            terminal.put('!');
        }
        EXPECT_EQ(terminal.str(), c.shown + "!");
    }
}

// The program limit itself: at it a file is read (and its compile may fail on what it holds),
// one byte over it is refused by its size, unread.
TEST(BadInputFiles, AProgramIsReadUpToOneMebibyte) {
    const struct {
        std::uintmax_t size;
        bool refused;
    } cases[] = {{1048576, false}, {1048577, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const TempDir dir;
        const fs::path program = dir.path() / "big.ppg";
        { std::ofstream(program) << "{ a comment to pad the file }\n"; }
        fs::resize_file(program, c.size);
        const std::string refusal = "\"" + program.string() +
                                    "\": too large for a pulse program (1048577 bytes; the limit "
                                    "is 1048576, 2048 sequence lines of 512 characters)";
        EXPECT_EQ(compileMessages(program).find(refusal) != std::string::npos, c.refused);
    }
}

TEST(BadInputFiles, CompileSaysWhatIsThereInsteadOfAProgram) {
    const TempDir dir;
    std::ostringstream out, err;
    EXPECT_EQ(cli::runCompile({dir.path().string(), "", false}, out, err), 2);
    EXPECT_EQ(err.str(), "znmr: pulse program \"" + dir.path().string() +
                             "\": not a regular file (a folder)\n");
    std::ostringstream out2, err2;
    // Reading /dev/null gives an end of file at once, so without a check of the file type it would
    // look like an empty program.
    EXPECT_EQ(cli::runCompile({"/dev/null", "", false}, out2, err2), 2);
    EXPECT_EQ(err2.str(), "znmr: pulse program \"/dev/null\": not a regular file (a device)\n");
}

} // namespace
} // namespace znmr
