// A real FID processed by clicks on the Data Process page into a spectrum, its operation list
// saved as a recipe, and znmr process replaying that recipe on the same FID: the same data,
// point for point; and the same for the records of a long array run on the simulator.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <sstream>

#include "app/data_process_page.h"
#include "cli/acquire_command.h"
#include "cli/data_commands.h"
#include "data/process_recipe.h"
#include "plot_records.h"
#include "real_data.h"
#include "temp_dir.h"

using namespace znmr;
using namespace znmr::app;
using znmr::test::accessTo;

namespace {

const std::string kAspirin = test::realDataSet("bruker-aspirin-1d").string();

// The dialogs answer as the operator would: the aspirin folder to import, the given names to
// save to.
class ScriptedDialogs : public DataProcessDialogs {
public:
    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::optional<std::string> chooseFile(DataFileChooser which) override {
        if (which == DataFileChooser::bruker)
            return kAspirin + "/acqus";
        if (which == DataFileChooser::fid && !fid.empty())
            return fid;
        return std::nullopt;
    }
    std::optional<std::string> chooseSaveFile(DataSaveChooser which) override {
        if (which == DataSaveChooser::recipe)
            return recipe;
        if (which == DataSaveChooser::processed)
            return processed;
        return std::nullopt;
    }
    void showReplayError(const std::vector<std::string>& lines) override { replayErrors = lines; }
    std::string recipe, processed, fid;
    std::vector<std::string> messages;
    std::vector<std::string> replayErrors;
};

// The Data Process page on its model, with the buttons and edits found by name as a test clicks
// and types into them.
struct ClickedPage {
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    // Typed, as the operator types: the edits follow what is typed, not what is set.
    void type(const char* name, const char* text) {
        auto* e = child<QLineEdit>(name);
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    template <typename Widget> Widget* child(const char* name) {
        auto* w = page.findChild<Widget*>(name);
        if (!w)
            qFatal("no %s", name);
        return w;
    }

    TFID_2D acquired{10, 0};
    TFID_2D processed{10, 0};
    PlotInteraction plots{accessTo(acquired), accessTo(processed)};
    ScriptedDialogs dialogs;
    QueueDispatcher dispatcher;
    DataProcessModel model{processed, plots, dialogs, dispatcher, {}};
    DataProcessPage page{model, plots, [] {}};
};

TFID_2D readSet(const std::string& sm2p) {
    TFID_2D set(1, 1);
    set.Readsm2pFile(sm2p);
    set.Readsm2dFile(sm2p);
    return set;
}

} // namespace

class RecipeClicksTest : public QObject {
    Q_OBJECT

private slots:
    void aRecipeOfClicksReplaysInZnmrProcess() {
        if (const std::string missing = test::missingRealData({"bruker-aspirin-1d"});
            !missing.empty())
            QSKIP(missing.c_str());
        test::TempDir dir;
        ClickedPage clicked;
        ScriptedDialogs& dialogs = clicked.dialogs;
        dialogs.recipe = (dir.path() / "clicks.recipe").string();
        dialogs.processed = (dir.path() / "clicks.sm2p").string();
        DataProcessModel& model = clicked.model;
        const TFID_2D& processed = clicked.processed;

        clicked.button("importAvanceButton")->click();
        model.finishLongOperation(); // the read runs in the background
        QCOMPARE(processed.length_2D(), 1u);
        // The digital filter's delay, a Lorentzian of 1 Hz, zero fill to 16384, FFT, and the
        // zeroth-order phase by nine steps of -10 degrees (one listed element).
        clicked.type("CutHeadEdit", "61");
        clicked.button("cutHeadApplyButton")->click();
        clicked.child<QRadioButton>("LorenzianRadioButton")->click();
        clicked.type("apodizationWidthEdit", "1");
        clicked.button("apodizationApplyButton")->click();
        clicked.type("ZeroFillEdit", "8253");
        clicked.button("ZeroFillApplyButton")->click();
        clicked.button("FFTButton")->click();
        for (int k = 0; k < 9; ++k)
            clicked.button("phase_m10")->click();
        QCOMPARE(model.listLines().size(), 5u);
        QVERIFY2(dialogs.messages.empty(),
                 dialogs.messages.empty() ? "" : dialogs.messages.front().c_str());

        clicked.button("saveRecipeButton")->click();
        clicked.button("Button1")->click();
        QVERIFY(std::filesystem::exists(dialogs.recipe));
        QVERIFY(std::filesystem::exists(dir.path() / "clicks.sm2d"));

        // The same FID through znmr: import, then process with the saved recipe.
        std::ostringstream out, err;
        const std::string raw = (dir.path() / "raw.sm2p").string();
        const std::string replayed = (dir.path() / "replayed.sm2p").string();
        QCOMPARE(cli::runImport("bruker", kAspirin, raw, out, err), 0);
        QCOMPARE(cli::runProcess(raw, replayed, readRecipeFile(dialogs.recipe), out, err), 0);

        const TFID_2D a = readSet(dialogs.processed);
        const TFID_2D b = readSet(replayed);
        QCOMPARE(a.length_2D(), 1u);
        QCOMPARE(b.length_2D(), 1u);
        QCOMPARE(a.FID[0].AL(), 16384u);
        QCOMPARE(b.FID[0].AL(), a.FID[0].AL());
        std::uint32_t differing = 0;
        for (std::uint32_t j = 0; j < a.FID[0].AL(); ++j)
            differing += a.FID[0].real.sig[j] != b.FID[0].real.sig[j] ||
                         a.FID[0].imag.sig[j] != b.FID[0].imag.sig[j];
        QCOMPARE(differing, 0u);
    }

    // After a long array run on the simulator, the page and znmr process the hundred records of
    // its data set alike: the list the clicks made, saved as a recipe, gives the same data.
    void aLongArrayRunProcessesAlikeOnThePageAndInZnmr() {
        test::TempDir dir;
        cli::AcquireOptions run;
        run.program = std::string(ZNMR_SOURCE_DIR) + "/examples/inversion-recovery.ppg";
        run.output = (dir.path() / "ir.sm2p").string();
        run.backend = "simulator";
        run.virtualTime = true;
        run.sets = {"NA=1", "PD=1m"};
        run.arrays = {"VD=1m:1m:100"};
        std::ostringstream runOut, runErr;
        QCOMPARE(cli::runAcquire(run, runOut, runErr), 0);

        ClickedPage clicked;
        ScriptedDialogs& dialogs = clicked.dialogs;
        dialogs.fid = run.output;
        dialogs.recipe = (dir.path() / "array.recipe").string();
        dialogs.processed = (dir.path() / "array.sm2p").string();
        DataProcessModel& model = clicked.model;
        const TFID_2D& processed = clicked.processed;
        clicked.button("readFIDButton")->click();
        model.finishLongOperation();
        QCOMPARE(processed.length_2D(), 100u);
        clicked.child<QRadioButton>("LorenzianRadioButton")->click();
        clicked.type("apodizationWidthEdit", "20");
        clicked.button("apodizationApplyButton")->click();
        clicked.button("FFTButton")->click();
        clicked.button("magnitudeButton")->click();
        QCOMPARE(model.listLines().size(), 3u);
        QVERIFY2(dialogs.messages.empty(),
                 dialogs.messages.empty() ? "" : dialogs.messages.front().c_str());
        clicked.button("saveRecipeButton")->click();
        clicked.button("Button1")->click();

        std::ostringstream out, err;
        const std::string replayed = (dir.path() / "replayed.sm2p").string();
        QCOMPARE(cli::runProcess(run.output, replayed, readRecipeFile(dialogs.recipe), out, err),
                 0);
        const TFID_2D a = readSet(dialogs.processed);
        const TFID_2D b = readSet(replayed);
        QCOMPARE(a.length_2D(), 100u);
        QCOMPARE(b.length_2D(), a.length_2D());
        std::uint32_t differing = 0;
        for (std::uint32_t r = 0; r < a.length_2D(); ++r) {
            QCOMPARE(b.FID[r].AL(), a.FID[r].AL());
            for (std::uint32_t j = 0; j < a.FID[r].AL(); ++j)
                differing += a.FID[r].real.sig[j] != b.FID[r].real.sig[j] ||
                             a.FID[r].imag.sig[j] != b.FID[r].imag.sig[j];
        }
        QCOMPARE(differing, 0u);
    }
};

QTEST_MAIN(RecipeClicksTest)
#include "recipe_clicks_test.moc"
