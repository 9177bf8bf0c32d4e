// A recipe written from the data-process list, run by znmr process --script on real data, gives
// what the list's own operations gave.
#include <functional>
#include <gmock/gmock.h>

#include "cli/data_commands.h"
#include "cli_run_support.h"
#include "data/process_1d.h"
#include "data/process_array.h"
#include "data/process_element.h"
#include "data/process_list.h"
#include "data/process_recipe.h"
#include "element_makers.h"
#include "real_data.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(RecipeRoundTrip, ZnmrProcessRunsTheListsRecipeOnRealData) {
    SKIP_WITHOUT_REAL_DATA("bruker-aspirin-1d", "bruker-ir-pseudo2d");
    struct Case {
        const char* folder;
        std::vector<Make> operations;
        const char* warnings;
    };
    const Case cases[] = {
        // The processing the set's own parameters ask for: the filter's delay cut, 0.3 Hz line
        // broadening, zero fill to 16k, transform, phase; then a baseline and a scale.
        {"bruker-aspirin-1d",
         {made<TFIDCutHead>([](auto& e) { e.setPoints(68); }), made<TFIDApodization>([](auto& e) {
              e.setApType(TapodizationType::Lorenzian);
              e.setWidth(0.3f);
          }),
          made<TFIDZeroFill>([](auto& e) { e.setPoints(8000); }),
          made<TFIDZeroFill>([](auto& e) { e.setPoints(260); }), made<TFIDFFT>(),
          made<TFIDPhase0>([](auto& e) { e.setAngle(-106.2011); }),
          made<TPivot>([](auto& e) { e.setPoint(8192); }),
          made<TFIDPhase1>([](auto& e) { e.setAngle(9.2); }),
          made<TFIDlinearBaselineCorrection>([](auto& e) {
              e.setInitialPoint(100, 0.5f, -0.25f);
              e.setFinalPoint(16000, 1.5f, 0.75f);
          }),
          made<TFIDMultiplyScalar>([](auto& e) { e.setScalar(1.0f / 3e6f); })},
         ""},
        // An array: transformed record by record (the transform zero-fills the cut records
        // itself, and says so), then reduced to its mean.
        {"bruker-ir-pseudo2d",
         {made<TFIDCutHead>([](auto& e) { e.setPoints(68); }), made<TFIDApodization>([](auto& e) {
              e.setApType(TapodizationType::Gaussian);
              e.setWidth(0.5f);
          }),
          made<TFIDFFT>(), made<TFIDPhase0>([](auto& e) { e.setAngle(10.95949); }),
          made<TFIDdcOffsetCut>([](auto& e) { e.setPoints(64); }), made<TaverageOverT1>()},
         "znmr: fft: Warning: The data was automatically zero-filled to 4096 points.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TempDir dir;
        const std::string in = (dir.path() / "in.sm2p").string();
        const std::string out = (dir.path() / "out.sm2p").string();
        const std::string recipe = (dir.path() / "page.recipe").string();
        std::ostringstream printed, err;
        ASSERT_EQ(cli::runImport("bruker", realDataSet(c.folder).string(), in, printed, err), 0)
            << err.str();

        // As the page works: the saved set read, each element applied and then listed.
        TFID_2D byList(0, 0);
        cli::readDataSet(byList, in);
        ProcessList list;
        for (const Make& make : c.operations) {
            const auto e = make();
            ASSERT_EQ(e->Process(byList), 0) << e->caption() << ": " << e->errorMessage;
            list.list(*e);
        }
        writeRecipeFile(recipe, recipeOf(list), "the recipe round-trip test");

        const CommandResult run =
            parseCommandLine(cli::addDataCommands, "process", {in, "-o", out, "--script", recipe});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, joined(list.lines()));
        EXPECT_EQ(run.err, c.warnings);

        // Both computed in double from the same stored points; the data file holds float32, so
        // the command's result is the list's, rounded to float, exactly.
        TFID_2D byCommand(0, 0);
        cli::readDataSet(byCommand, out);
        ASSERT_EQ(byCommand.length_2D(), byList.length_2D());
        ASSERT_EQ(byCommand.al(), byList.al());
        EXPECT_EQ(byCommand.dw(), byList.dw());
        EXPECT_EQ(byCommand.sf1(), byList.sf1());
        std::uint64_t differing = 0;
        for (std::uint32_t r = 0; r < byList.length_2D(); ++r)
            for (std::uint32_t i = 0; i < byList.al(); ++i) {
                differing +=
                    static_cast<float>(byList.FID[r].real.sig[i]) != byCommand.FID[r].real.sig[i];
                differing +=
                    static_cast<float>(byList.FID[r].imag.sig[i]) != byCommand.FID[r].imag.sig[i];
            }
        EXPECT_EQ(differing, 0u);
    }
}

} // namespace
} // namespace znmr::test
