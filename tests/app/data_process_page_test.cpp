// The Data Process side column on the offscreen platform: the named controls with their
// captions, buttons and keys reaching the model, and the model's results shown in the list,
// the edits, the memos and the messages.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <utility>

#include "app/data_process_page.h"
#include "app/relaxation_fit_tab.h"
#include "plot_records.h"

using namespace znmr;
using namespace znmr::app;
using znmr::test::accessTo;

namespace {

// Every record gets the same ramp: point k is k + 1 with no imaginary part, so 8 points run from 1
// to 8. Several tests work out their expected values from this, so changing the ramp changes them
// too.
void fill(TFID_2D& set, std::uint32_t records, std::uint32_t al) {
    test::fillRecords(set, records, al,
                      [](std::uint32_t, std::uint32_t k) { return std::complex<double>(k + 1.0); });
}

// Takes the place of the windows a user would answer, which would block a test. Messages are
// collected for checking, and the answer to a file question is set beforehand.
class RecordedDialogs : public DataProcessDialogs {
public:
    void showMessage(const std::string& text) override { messages.push_back(text); }
    // The exchange hands out the prepared file and leaves the member empty, so a second question
    // without a new file gets no file at all.
    std::optional<std::string> chooseFile(DataFileChooser) override {
        return std::exchange(file, {});
    }
    std::optional<std::string> chooseSaveFile(DataSaveChooser) override { return std::nullopt; }
    void showReplayError(const std::vector<std::string>& lines) override { replayErrors = lines; }
    std::vector<std::string> messages;
    std::vector<std::string> replayErrors;
    std::optional<std::string> file; // the next file chosen, once
};

} // namespace

// The tests work as a user would: they find a control by its object name, click or type, then look
// at both the data and what the page shows. Each one makes its own Rig, so steps and data never
// leak between them.
class DataProcessPageTest : public QObject {
    Q_OBJECT

    struct Rig {
        // The order of these members matters. Each is built from the ones above it: the plots read
        // both sets, the model takes the processed set, plots, dialogs and dispatcher, and the
        // page takes the model and plots. Destruction runs the other way, so nothing outlives what
        // it refers to.
        TFID_2D acquired{10, 0};
        TFID_2D processed{10, 0};
        PlotInteraction plots{accessTo(acquired), accessTo(processed)};
        RecordedDialogs dialogs;
        // Results of background work wait in this queue until a test runs it, which lets a test
        // look at the page between a click and the end of the work.
        QueueDispatcher dispatcher;
        DataProcessModel model{processed, plots, dialogs, dispatcher, {}};
        // Counts the page's calls for a redraw. It stands before the page so that it is already
        // initialised if the callback is called during construction.
        int redraws = 0;
        DataProcessPage page{model, plots, [this] { ++redraws; }};

        // A missing name and a wrong widget type both give null. The warning names the control,
        // since a failed check at the caller may not.
        template <class W> W* child(const char* name) {
            W* w = page.findChild<W*>(name);
            if (!w)
                qWarning("no %s", name);
            return w;
        }
        // A click on a disabled button does nothing, so a step wrongly blocked shows up as a
        // missing effect. A failed QVERIFY returns only from this helper, and the test that called
        // it goes on.
        void click(const char* name) {
            QPushButton* b = child<QPushButton>(name);
            QVERIFY(b);
            b->click();
        }
    };

private slots:
    void namedControlsHaveTheirCaptions() {
        Rig r;
        QTabWidget* tabs = r.child<QTabWidget>("DataProcessPageControl");
        QVERIFY(tabs);
        const QStringList pages = {"File",       "Cut/Add",   "Apodization/Baseline",
                                   "Transform",  "Phasing",   "Spectrum",
                                   "Array",      "Misc",      "Misc (2)",
                                   "Statictics", "tentative", "Relaxation fit"};
        // The count is compared before the texts, so a tab too many fails as well as a missing
        // one. The loop then fixes the order too.
        QCOMPARE(tabs->count(), pages.size());
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(tabs->tabText(i), pages[i]);

        // Object name and exact caption. The names are what the other tests use to find the
        // buttons, so renaming a control in the page breaks them as well.
        const std::pair<const char*, const char*> buttons[] = {
            {"getCurrentFIDButton", "Get current FID"},
            {"readFIDButton", "Read FID from file"},
            {"importAvanceButton", "Import Bruker data"},
            {"Button3", "Vnmr"},
            {"Button1", "Save processed data"},
            {"exportAmpAndPhaseButton", "Export amplitude and phase"},
            {"AddFIDButton", "+"},
            {"SubtractFIDButton", "-"},
            {"MultiplyFIDButton", "x"},
            {"DivideFIDButton", "/"},
            {"JoinFIDButton", "Join"},
            {"FFTButton", "FFT"},
            {"IFFTButton", "Inverse FFT"},
            {"LTButton", "LT"},
            {"ILTButton", "Inverse LT"},
            {"phase_p10", "+10"},
            {"phase_pz1", "+0.1"},
            {"phase_mz1", "-0.1"},
            {"phase1_m1", "-1"},
            {"PivotApplyButton", "Apply"},
            {"Button2", "2D Zero-fill"},
            {"mriProcessButton", "2D MRI"},
            {"multiplyScalarButton", "Multiply"},
            {"divideScalarButton", "Divide"},
            {"prevFIDButton", "prev"},
            {"nextFIDButton", "next"},
            {"rootMatrixApplyButton", "Root Matrix"},
            {"reverseFIDOrderButton", "Reverse Array Order"},
            {"appendFIDButton", "Append FID"},
            {"createFIDFromTextButton", "CREATE"},
            {"Button5", "Open"},
            {"createFIDFromTextMemoClearButton", "Clear"},
            {"aliasButton", "Alias"},
            {"noiseGenerateButton", "Generate"},
            {"sigmaNButton", "phase standard deviation"},
            {"sqrtButton", "Sqrt"},
            {"snrButton", "SNR"},
            {"sqrTestButton", "sqr test"},
            {"absMaxButton", "Get Field"},
            {"fieldSaveButton", "Save"},
            {"saveRecipeButton", "Save recipe"},
            {"loadRecipeButton", "Load recipe"},
        };
        for (const auto& [name, caption] : buttons) {
            QPushButton* b = r.child<QPushButton>(name);
            QVERIFY2(b, name);
            QCOMPARE(b->text(), QString(caption));
        }
        // These buttons are only required to exist under their names; their captions are not fixed
        // here.
        for (const char* name : {"cutHeadApplyButton",
                                 "CutTailApplyButton",
                                 "ZeroFillApplyButton",
                                 "extrapolateApplyButton",
                                 "FlattenApplyButton",
                                 "apodizationApplyButton",
                                 "linearBaselineCorrectionApplyButton",
                                 "DCOffsetApplyButton",
                                 "transposeApplyButton",
                                 "covarianceApplyButton",
                                 "crossCorrelationApplyButton",
                                 "rootMatrixApplyButton",
                                 "reverseFIDOrderButton",
                                 "appendFIDButton",
                                 "appendApplyButton",
                                 "toggleTimeFrequencyButton",
                                 "averageApplyButton",
                                 "pcwApplyButton",
                                 "phase_p1",
                                 "phase_m10",
                                 "phase_m1",
                                 "phase1_p10",
                                 "phase1_p1",
                                 "phase1_m10"})
            QVERIFY2(r.child<QPushButton>(name), name);

        // The text each field holds before anything is typed or any data is loaded, compared as
        // text: "1.0" and "1" would not be equal.
        const std::pair<const char*, const char*> edits[] = {
            {"weightingFactorEdit", "1.0"},
            {"CutHeadEdit", "0"},
            {"CutTailEdit", "0"},
            {"ZeroFillEdit", "0"},
            {"extrapolateAddEdit", "0"},
            {"extrapolateAverageEdit", "0"},
            {"DCOffsetCutEdit", "0"},
            {"LaplaceAEdit", "1"},
            {"phase1Edit", "0"},
            {"appendImagEdit", "0.0"},
            {"multiplyScalarEdit", "1.0"},
            {"divideScalarEdit", "1.0"},
            {"PCWphaseIncrementEdit", "0.0"},
            {"currentFIDEdit", "1"},
            {"createFIDFromTextsf1Edit", "100.0"},
            {"createFIDFromTextDwEdit", "1.0"},
            {"aliasNumberEdit", "1"},
            {"noiseALEdit", "1024"},
            {"noiseAL2Edit", "1"},
            {"noiseAmplitudeEdit", "1.0"},
            {"fmCarrierFreqEdit", "63.87"},
            {"fmGyromagneticRatioEdit", "42.58"},
        };
        for (const auto& [name, initial] : edits) {
            QLineEdit* e = r.child<QLineEdit>(name);
            QVERIFY2(e, name);
            QCOMPARE(e->text(), QString(initial));
        }
        // Only the presence of these fields is required, not what they start with.
        for (const char* name :
             {"apodizationWidthEdit", "lbcX1Edit", "lbcX2Edit", "lbcY1ReEdit", "lbcY1ImEdit",
              "lbcY2ReEdit", "lbcY2ImEdit", "SetPivotEdit", "appendRealEdit"})
            QVERIFY2(r.child<QLineEdit>(name), name);

        QCOMPARE(r.child<QCheckBox>("AutoProcessCheckBox")->text(), QString("Apply process"));
        QVERIFY(!r.child<QCheckBox>("AutoProcessCheckBox")->isChecked());
        QCOMPARE(r.child<QCheckBox>("pcwManualRotationCheckBox")->text(),
                 QString("Software phase increment"));
        // In each group of choices, the one that is on at the start is checked; for the others it
        // is enough that they exist.
        QVERIFY(r.child<QRadioButton>("zeroFillAppendRadioButton")->isChecked());
        QVERIFY(r.child<QRadioButton>("GaussianRadioButton")->isChecked());
        QVERIFY(r.child<QRadioButton>("LorenzianRadioButton"));
        QVERIFY(r.child<QRadioButton>("sincRadioButton"));
        QVERIFY(r.child<QRadioButton>("sineBellRadioButton"));
        QVERIFY(r.child<QRadioButton>("squaredSineBellRadioButton"));
        QVERIFY(r.child<QRadioButton>("prependRadioButton")->isChecked());
        QVERIFY(r.child<QComboBox>("ZeroFillComboBox"));
        QVERIFY(r.child<QListWidget>("ProcessListBox"));
        QCOMPARE(r.child<QLabel>("SetPivotLabel")->text(), QString("Click the pivot point"));
        // The number after the slash is that of the records, 0 here, although the field beside it
        // already starts at 1.
        QCOMPARE(r.child<QLabel>("currentFIDLabel")->text(), QString("/0"));
        QVERIFY(r.child<QLabel>("ProcFIDFileNameLabel"));
        QVERIFY(r.child<QCheckBox>("SetPivotCheckBox"));
        QVERIFY(r.child<QCheckBox>("cvHyperComplexCheckBox"));
        QVERIFY(r.child<QCheckBox>("cvInnerProductCheckBox"));

        for (const char* name : {"createFIDFromTextMemo", "SNRMemo", "fmMemo"})
            QVERIFY2(r.child<QPlainTextEdit>(name), name);
        QVERIFY(r.child<QProgressBar>("rootProgressBar"));
        QCOMPARE(r.child<QCheckBox>("procAsciSaveCheckBox")->text(), QString("text data"));
        QCOMPARE(r.child<QCheckBox>("saveReImCheckBox")->text(),
                 QString("separate real and imag data"));
        QCOMPARE(r.child<QCheckBox>("reversePhaseCheckBox")->text(), QString("Reverse phase"));

        // The output commands and direct edits can be used; the test tools stay hidden.
        for (const char* name :
             {"Button1", "exportAmpAndPhaseButton", "rootMatrixApplyButton",
              "reverseFIDOrderButton", "appendFIDButton", "Button2", "mriProcessButton",
              "appendApplyButton", "toggleTimeFrequencyButton", "saveRecipeButton",
              "loadRecipeButton"}) {
            QPushButton* b = r.child<QPushButton>(name);
            QVERIFY2(b->isEnabled(), name);
            QVERIFY2(b->toolTip().isEmpty(), name);
        }
        for (const char* name :
             {"procAsciSaveCheckBox", "saveReImCheckBox", "reversePhaseCheckBox"})
            QVERIFY2(r.child<QCheckBox>(name)->isEnabled(), name);
        // isHidden tells whether a widget was itself hidden. isVisible would be false for all of
        // them, because this test never shows the page.
        QVERIFY(r.child<QPushButton>("sigmaNButton")->isHidden());
        QVERIFY(r.child<QPushButton>("sqrtButton")->isHidden());
        QVERIFY(r.child<QPushButton>("importAvanceButton")->isEnabled());
        QVERIFY(!r.child<QPushButton>("importAvanceButton")->isHidden());
        QVERIFY(!r.child<QPushButton>("Button3")->isHidden());
        QVERIFY(r.child<QPushButton>("crossCorrelationApplyButton")->isHidden());
    }

    // Steps are numbered from 1 in the order they were applied, and phase clicks in a row are
    // gathered into one step.
    void fftIsListed() {
        Rig r;
        fill(r.processed, 1, 16);
        r.click("FFTButton");
        QListWidget* list = r.child<QListWidget>("ProcessListBox");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("1: Fast Fourier transformation (FFT)"));
        QVERIFY(r.redraws > 0);
        r.click("phase_p10");
        r.click("phase_p10");
        // Three clicks but two lines: the second +10 went into the phase step that was already
        // last in the list.
        QCOMPARE(list->count(), 2);
        QVERIFY(list->item(1)->text().startsWith("2: "));
    }

    void theDirectToolsActOnTheData() {
        Rig r;
        fill(r.processed, 2, 4);
        // Taken after the set-up, so that only redraws caused by the click below count.
        const int redraws = r.redraws;
        r.click("toggleTimeFrequencyButton");
        QCOMPARE(r.processed.FID[0].domain, TDomain::dmFrequency);
        QCOMPARE(r.processed.FID[1].domain, TDomain::dmFrequency);
        QVERIFY(r.redraws > redraws);
        // The domain of both records was switched directly, without becoming a step in the list.
        QCOMPARE(r.child<QListWidget>("ProcessListBox")->count(), 0);

        r.click("Button2");
        // The set had two records, and the total after the slash is now 3.
        QCOMPARE(r.child<QLabel>("currentFIDLabel")->text(), QString("1/3"));
        r.click("snrButton"); // an array: nothing
        QVERIFY(r.child<QPlainTextEdit>("SNRMemo")->toPlainText().isEmpty());
        r.click("absMaxButton");
        // Two line breaks separate three lines, one for each record of the enlarged set.
        QCOMPARE(r.child<QPlainTextEdit>("fmMemo")->toPlainText().count('\n'), 2);

        // Text typed in the memo makes one FID of its rows.
        r.child<QPlainTextEdit>("createFIDFromTextMemo")->setPlainText("1 0\n0 1\n-1 0");
        r.click("createFIDFromTextButton");
        // The new record replaces the three that were there and is not added to them.
        QCOMPARE(r.processed.length_2D(), 1u);
        QCOMPARE(r.processed.al(), 3u);
        r.click("createFIDFromTextMemoClearButton");
        QVERIFY(r.child<QPlainTextEdit>("createFIDFromTextMemo")->toPlainText().isEmpty());
        QVERIFY(r.dialogs.messages.empty());
    }

    // Three lines are three points: a final line break ends the last line, in either line end;
    // an empty line between others is the point 0.
    void aFinalLineBreakEndsTheLastLineOfTheText() {
        struct Case {
            const char* text;
            std::vector<double> real;
        };
        // In the last case the first of the two final breaks ends "3 0" and the second ends an
        // empty line, which counts as a point: 1, 3, 0. With a single break at the end no such
        // point appears.
        const Case cases[] = {
            {"1 0\n2 0\n3 0", {1, 2, 3}},         {"1 0\n2 0\n3 0\n", {1, 2, 3}},
            {"1 0\r\n2 0\r\n3 0\r\n", {1, 2, 3}}, {"1 0\r2 0\r3 0", {1, 2, 3}},
            {"1 0\n\n3 0\n", {1, 0, 3}},          {"1 0\n3 0\n\n", {1, 3, 0}},
        };
        for (const Case& c : cases) {
            // A new rig for each text, so a case that creates nothing cannot pass on the record of
            // the case before.
            Rig r;
            r.child<QPlainTextEdit>("createFIDFromTextMemo")->setPlainText(c.text);
            r.click("createFIDFromTextButton");
            QVERIFY2(r.dialogs.messages.empty(), c.text);
            QCOMPARE(r.processed.length_2D(), 1u);
            QCOMPARE(r.processed.FID[0].real.sig, c.real);
        }
    }

    // The two records form the matrix with rows 5 4 and 4 5, whose root has rows 2 1 and 1 2: 2 *
    // 2 + 1 * 1 = 5 and 2 * 1 + 1 * 2 = 4. The first element must therefore end as 2.
    void theButtonsWaitForTheRootMatrix() {
        Rig r;
        fill(r.processed, 2, 2);
        r.processed.FID[0].real.sig = {5, 4};
        r.processed.FID[1].real.sig = {4, 5};
        r.click("rootMatrixApplyButton");
        // The root is still running, as its end is only taken in by runUntil below. Until then the
        // buttons are off, so no other step can start on the same records.
        for (const char* name : {"rootMatrixApplyButton", "FFTButton", "loadRecipeButton"})
            QVERIFY2(!r.child<QPushButton>(name)->isEnabled(), name);
        // The limit turns a computation that never ends into a failed test instead of a hanging
        // one.
        QVERIFY(r.dispatcher.runUntil([&] { return !r.model.state().rootRunning; },
                                      std::chrono::seconds(30)));
        QVERIFY(r.child<QPushButton>("FFTButton")->isEnabled());
        QCOMPARE(r.child<QProgressBar>("rootProgressBar")->maximum(),
                 static_cast<int>(r.model.state().rootMaximum));
        QVERIFY(std::abs(r.processed.FID[0].real.sig[0] - 2) < 1e-9);
    }

    void theButtonsWaitForTheCovarianceAndAReadWhichShowsItsProgress() {
        Rig r;
        fill(r.processed, 4, 4);
        // This bar belongs to reading alone: it must stay hidden while the covariance runs and
        // show only during a read.
        QProgressBar* reading = r.child<QProgressBar>("dataReadProgressBar");
        QVERIFY(reading->isHidden());
        // Three buttons from different tabs stand for the rest. A failed check leaves only the
        // lambda, not the test.
        const auto buttonsEnabled = [&](bool enabled) {
            for (const char* name : {"covarianceApplyButton", "readFIDButton", "FFTButton"})
                QVERIFY2(r.child<QPushButton>(name)->isEnabled() == enabled, name);
        };
        // Runs the queued work until the model is no longer busy, which is also when the page
        // turns its buttons on again.
        const auto finish = [&] {
            QVERIFY(r.dispatcher.runUntil([&] { return !r.model.state().busy; },
                                          std::chrono::seconds(30)));
        };

        r.click("covarianceApplyButton");
        buttonsEnabled(false);
        QVERIFY(reading->isHidden());
        finish();
        buttonsEnabled(true);
        // Unlike the read that follows, the covariance is a processing step and is listed as one.
        QCOMPARE(r.child<QListWidget>("ProcessListBox")->count(), 1);

        QTemporaryDir dir;
        // The data and its parameter file share this base name; the path handed to the dialog is
        // that of the parameter file.
        const std::string base = dir.filePath("pair").toStdString();
        TFID_2D saved(10, 8);
        fill(saved, 3, 8);
        saved.SaveToFile(base);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the page opens the file. The 8 points stated here match the length of the saved
        // records.
        std::ofstream(base + ".sm2p") << "point=8\r\ndw=10\r\nsf1=300\r\n";
        r.dialogs.file = base + ".sm2p";
        r.click("readFIDButton");
        buttonsEnabled(false);
        QVERIFY(!reading->isHidden());
        finish();
        buttonsEnabled(true);
        QVERIFY(reading->isHidden());
        // Progress is counted in records: three were saved, so the bar runs to 3.
        QCOMPARE(reading->maximum(), 3);
        QCOMPARE(r.processed.length_2D(), 3u);
        QCOMPARE(r.child<QLabel>("currentFIDLabel")->text(), QString("/3"));
        QVERIFY(r.dialogs.messages.empty());
    }

    // "Delete step" on the selected line and "Undo" replay what is left on the data as read;
    // the note under the list says what happened to it.
    void undoAndDeleteStepByClicks() {
        Rig r;
        QTemporaryDir dir;
        const std::string base = dir.filePath("pair").toStdString();
        TFID_2D saved(10, 8);
        fill(saved, 1, 8);
        saved.SaveToFile(base);
        std::ofstream(base + ".sm2p") << "point=8\r\ndw=10\r\nsf1=300\r\n";
        r.dialogs.file = base + ".sm2p";
        r.click("readFIDButton");
        QVERIFY(
            r.dispatcher.runUntil([&] { return !r.model.state().busy; }, std::chrono::seconds(30)));
        QCOMPARE(r.child<QLabel>("processListNote")->text(),
                 QString("New data: the list was emptied (\"Apply process\" is off)."));
        auto* undo = r.child<QPushButton>("undoStepButton");
        auto* remove = r.child<QPushButton>("deleteStepButton");
        // Reading data is not a step, so there is nothing to undo yet.
        QVERIFY(!undo->isEnabled());
        r.click("FFTButton");
        r.click("phase_p10");
        QListWidget* list = r.child<QListWidget>("ProcessListBox");
        QCOMPARE(list->count(), 2);
        QVERIFY(undo->isEnabled());

        // The items are painted on the list's viewport, and visualItemRect gives their place in
        // its coordinates, so the click goes there and not to the list widget itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        QCOMPARE(list->currentRow(), 0);
        // Takes out the FFT, the earlier of the two steps. The phase step cannot simply stay as it
        // was applied, because it acted on transformed data; it has to be worked out again from
        // the record as read.
        remove->click();
        QCOMPARE(list->count(), 1);
        // The phase step was number 2 and has moved up to 1.
        QVERIFY(list->item(0)->text().startsWith("1: "));
        // The record as read, k + 1 at point k, turned by 10 degrees and not transformed.
        const double c = std::cos(10 * M_PI / 180);
        // The first and the last point: for k = 7 the real part is 8 * cos(10°) = 7.878 and the
        // imaginary part 8 * sin(10°) = 1.389 in size. The imaginary part is compared without its
        // sign, so the direction of the turn is left open.
        for (std::uint32_t k : {0u, 7u}) {
            QVERIFY(std::abs(r.processed.FID[0].real.sig[k] - (k + 1) * c) < 1e-5);
            QVERIFY(std::abs(std::abs(r.processed.FID[0].imag.sig[k]) -
                             (k + 1) * std::sin(10 * M_PI / 180)) < 1e-5);
        }

        undo->click();
        QCOMPARE(list->count(), 0);
        QVERIFY(!undo->isEnabled());
        // With no step left, the last point is back at the 8 that was saved, with no imaginary
        // part.
        QCOMPARE(r.processed.FID[0].real.sig[7], 8.0);
        QCOMPARE(r.processed.FID[0].imag.sig[7], 0.0);
        QVERIFY(r.dialogs.messages.empty());
    }

    void aBadLaplaceParameterIsShown() {
        Rig r;
        fill(r.processed, 1, 16);
        // setText does not go through the keyboard, so a letter gets into the field whatever keys
        // it accepts, and the model itself has to refuse it.
        r.child<QLineEdit>("LaplaceAEdit")->setText("b");
        r.click("LTButton");
        QVERIFY(r.dialogs.messages == std::vector<std::string>{"\"a\" must be a number."});
        // A refused step must not be listed, or a later replay would try to run it again.
        QCOMPARE(r.child<QListWidget>("ProcessListBox")->count(), 0);
    }

    // Typing is filtered key by key: of "1a-2" the letter and the minus sign are dropped and "12"
    // remains. Enter in the record field then acts on the number typed.
    void keysAreFilteredAndEnterActs() {
        Rig r;
        fill(r.processed, 3, 16);
        QLineEdit* cut = r.child<QLineEdit>("CutHeadEdit");
        cut->clear();
        QTest::keyClicks(cut, "1a-2");
        QCOMPARE(cut->text(), QString("12"));

        QLineEdit* current = r.child<QLineEdit>("currentFIDEdit");
        // With the old number selected, the typed 9 replaces it; otherwise the digit would be
        // added to the "1" already there.
        current->selectAll();
        QTest::keyClicks(current, "9");
        QTest::keyClick(current, Qt::Key_Return);
        QCOMPARE(current->text(), QString("3")); // clamped to the number of records
        QCOMPARE(r.child<QLabel>("currentFIDLabel")->text(), QString("/3"));
        // Records are shown from 1 and stored from 0, so the third is number 2 here.
        QCOMPARE(r.processed.currentFID, 2u);
        r.click("nextFIDButton");
        // Next on the last of three records goes round to the first.
        QCOMPARE(current->text(), QString("1"));
    }

    void zeroFillEditsFollowTheModel() {
        Rig r;
        fill(r.processed, 1, 1000);
        QLineEdit* zeroFill = r.child<QLineEdit>("ZeroFillEdit");
        zeroFill->selectAll();
        QTest::keyClicks(zeroFill, "24");
        r.click("phase_p10"); // a render in between keeps what was typed
        QCOMPARE(zeroFill->text(), QString("24"));
        r.click("ZeroFillApplyButton");
        // The 24 is the number of points added, not the length wanted: 1000 + 24 = 1024.
        QCOMPARE(r.processed.FID[0].AL(), 1024u);
        // Once applied, the field goes back to 0, so a second click on the button does not add the
        // same 24 points again.
        QCOMPARE(zeroFill->text(), QString("0"));
        // Item 1 is the second line, because the phase click above was listed first.
        QCOMPARE(r.child<QListWidget>("ProcessListBox")->item(1)->text(),
                 QString("2: Zero fill 24 point(s)"));
    }

    void theSpectrumPageWaitsForDataAndListsItsSteps() {
        Rig r;
        QTabWidget* tabs = r.child<QTabWidget>("DataProcessPageControl");
        QWidget* sheet = r.child<QWidget>("SpectrumSheet");
        QVERIFY(sheet);
        QCOMPARE(tabs->tabText(tabs->indexOf(sheet)), QString("Spectrum"));
        const std::pair<const char*, const char*> buttons[] = {
            {"groupDelayButton", "Remove digital filter"},
            {"autoPhaseButton", "Auto phase"},
            {"polynomialBaselineButton", "Polynomial baseline"},
            {"airplsBaselineButton", "airPLS baseline"},
            {"magnitudeButton", "Magnitude"},
            {"powerButton", "Power"},
            {"conjugateButton", "Conjugate"},
            {"referenceButton", "Reference"},
        };
        for (const auto& [name, caption] : buttons) {
            QPushButton* b = sheet->findChild<QPushButton*>(name);
            QVERIFY2(b, name);
            QCOMPARE(b->text(), QString(caption));
            // These buttons depend on there being data, unlike the FFT button, which other tests
            // click without a render after filling the set.
            QVERIFY2(!b->isEnabled(), name); // no data yet
        }
        QSpinBox* order = r.child<QSpinBox>("baselineOrderSpinBox");
        QCOMPARE(order->minimum(), 0);
        QCOMPARE(order->maximum(), 12);
        for (const char* name : {"groupDelayPointsEdit", "baselineRangesEdit", "airplsLambdaEdit",
                                 "ppmNowEdit", "ppmWantedEdit"})
            QVERIFY2(sheet->findChild<QLineEdit*>(name), name);

        fill(r.processed, 1, 4);
        for (std::uint32_t k = 0; k < 4; ++k)
            r.processed.FID[0].imag.sig[k] = 2.0 * k;
        // The set was filled behind the page's back, so the page has to be told to look at it
        // again before its buttons come on.
        r.page.render();
        QVERIFY(r.child<QPushButton>("magnitudeButton")->isEnabled());
        r.click("magnitudeButton");
        QVERIFY(r.dialogs.messages.empty());
        QListWidget* list = r.child<QListWidget>("ProcessListBox");
        QCOMPARE(list->count(), 1);
        // The line is the step's number followed by the caption of the stored operation, which
        // ties the list on the page to the model's own list.
        QCOMPARE(
            list->item(0)->text(),
            QString::fromStdString("1: " + r.model.operations().operations().Items[0]->caption()));
        QCOMPARE(r.model.operations().operations().Items[0]->Mode(), TProcessMode::magnitudeMode);
        // Point k held k + 1 and 2k.
        for (std::uint32_t k = 0; k < 4; ++k) {
            // For k = 2 the point held 3 and 4, so its magnitude is 5; the imaginary part is
            // cleared.
            QVERIFY(std::abs(r.processed.FID[0].real.sig[k] - std::hypot(k + 1.0, 2.0 * k)) < 1e-9);
            QCOMPARE(r.processed.FID[0].imag.sig[k], 0.0);
        }

        // The first range can be read and the second cannot. One bad range must refuse the whole
        // step, not just drop that range.
        r.child<QLineEdit>("baselineRangesEdit")->setText("10.5-9.8, 1.0-x");
        order->setValue(2);
        const TFID_2D before = r.processed;
        r.click("polynomialBaselineButton");
        QCOMPARE(r.dialogs.messages.size(), std::size_t{1});
        // The page hands its entries on in the written form of a step, and the message quotes it:
        // the 2 is the order from the spin box, and the blank after the comma is gone.
        QCOMPARE(r.dialogs.messages[0],
                 std::string("Cannot read \"baseline=poly:2:10.5-9.8,1.0-x\"; it is written "
                             "baseline=X1,Y1RE,Y1IM,X2,Y2RE,Y2IM or "
                             "baseline=poly:N[:PPM-PPM,...]|airpls[:LAMBDA]."));
        QCOMPARE(list->count(), 1);
        // The values are compared exactly, as a refused step may not touch the data even by a
        // rounding.
        QVERIFY(r.processed.FID[0].real.sig == before.FID[0].real.sig);

        // Auto phase is one for the set unless "Each record" is ticked.
        QCheckBox* each = r.child<QCheckBox>("autoPhaseEachCheckBox");
        QCOMPARE(each->text(), QString("Each record"));
        QVERIFY(!each->isChecked());
        // The record is only marked as a spectrum, without being transformed, so that auto phase
        // is given frequency data.
        r.processed.FID[0].domain = TDomain::dmFrequency;
        each->click();
        r.click("autoPhaseButton");
        QCOMPARE(list->count(), 2);
        QVERIFY(list->item(1)->text().startsWith("2: Auto phase of each record"));
    }

    // The tab fits the set the page processes: a line at point 3 of 8 recovering with T1 0.5 s.
    void theRelaxationFitShowsItsResultAndCurve() {
        Rig r;
        const std::vector<double> delays = {0.05, 0.2, 0.5, 1, 3};
        r.processed.clear();
        // The length is set before any record is added, so that each new record has the 8 points
        // and point 3 can be written to.
        r.processed.setAl(8);
        for (const double t : delays) {
            r.processed.add();
            // The signal starts inverted and recovers: with T1 = 0.5 it is 1 - 2 * exp(-0.1) =
            // -0.81 after 0.05 s and 0.995 after 3 s.
            r.processed.FID.back().real.sig[3] = 1 - 2 * std::exp(-t / 0.5);
            r.processed.FID.back().domain = TDomain::dmFrequency;
        }
        r.processed.setDw(10);
        // One delay for each record, in the order of the records. The fit uses these as long as
        // the delays field has not been filled in.
        r.processed.arrayedDelaysSeconds = delays;
        QLabel* result = r.child<QLabel>("relaxFitResultLabel");
        // Points 1 to 6 take in the line at point 3, the only point that is not zero.
        r.child<QLineEdit>("relaxFitRangeEdit")->setText("1:6");
        r.child<QCheckBox>("relaxFitHeightCheckBox")->setChecked(true);
        r.click("relaxFitButton");
        // The text is checked up to the "+-" only, leaving the size of the error open.
        QVERIFY2(result->text().startsWith("1.0 to 6.0 points\nT1 = 0.5 +- "),
                 qPrintable(result->text()));
        const auto* plot = r.child<RelaxationFitPlot>("relaxFitPlot");
        QCOMPARE(plot->series().size(), std::size_t{1});
        QVERIFY(!plot->series()[0].curveValues.empty());

        // Delays typed here take the place of those kept with the set, and two of them cannot be
        // matched to five records.
        r.child<QLineEdit>("relaxFitDelaysEdit")->setText("1,2");
        r.click("relaxFitButton");
        QCOMPARE(result->text(), QString("2 delays for 5 records."));
        // The curve of the fit before must go as well, or it would stand beside a message that
        // says there is no fit.
        QVERIFY(plot->series().empty());
    }

    // The first click ticks the box and the second clears it again, so both directions of the link
    // to the edit are covered.
    void theSoftwareIncrementDisablesTheIncrementEdit() {
        Rig r;
        QCheckBox* manual = r.child<QCheckBox>("pcwManualRotationCheckBox");
        manual->click();
        QVERIFY(!r.child<QLineEdit>("PCWphaseIncrementEdit")->isEnabled());
        manual->click();
        QVERIFY(r.child<QLineEdit>("PCWphaseIncrementEdit")->isEnabled());
    }
};

// This makes the main function with the QApplication that widgets need, and runs the private slots
// as tests. The generated meta-object code included after it belongs to the class declared above.
QTEST_MAIN(DataProcessPageTest)
#include "data_process_page_test.moc"
