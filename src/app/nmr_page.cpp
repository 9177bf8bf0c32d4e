/*
 * Assembles the page from its plot area, interface panel, run controls and settings tabs, and
 * keeps them in step. Each part reports a change of the models through its changed() signal, and
 * the page answers by rendering all parts, so no part needs to know which others show the same
 * state. Requests the page cannot serve itself, such as saving or asking for a path, are passed on
 * as signals of its own. Setters hand late-arriving models to the parts that use them, and most of
 * the other calls are simple forwards.
 */
#include "app/nmr_page.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/nmr_array_tab.h"
#include "app/nmr_experiments_tab.h"
#include "app/nmr_filter_tab.h"
#include "app/nmr_interface_panel.h"
#include "app/nmr_options_tab.h"
#include "app/nmr_run_panel.h"
#include "app/nmr_variables_tab.h"
#include "app/widget_helpers.h"

namespace znmr::app {

NmrPage::NmrPage(NmrModels models, QWidget* parent) : QWidget(parent), m_(models) {
    setObjectName("NMRPage");
    auto* split = named(new QSplitter(Qt::Horizontal, this), "NMRPageSplitter");
    split_ = split;

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    plotHolder_ = new QWidget;
    plotHolder_->setLayout(new QVBoxLayout);
    plotHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(plotHolder_, 3);
    // The bar is a child of the plot holder but not in its layout, so it can float over the plot.
    // Its place is therefore set by hand in showProgress().
    progress_ = named(new QProgressBar(plotHolder_), "USBTxProgressBar");
    progress_->hide();
    showHideInterfaceButton_ = named(new QPushButton("Hide interface"), "ShowHideInterfaceButton");
    leftLayout->addWidget(showHideInterfaceButton_, 0, Qt::AlignLeft);
    interfacePanel_ = new NmrInterfacePanel(m_);
    leftLayout->addWidget(interfacePanel_, 1);
    split->addWidget(left);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    runPanel_ = new NmrRunPanel(m_);
    rightLayout->addWidget(runPanel_);
    settingsPages_ = named(new QTabWidget, "NMRSettingsPageControl");
    experimentsTab_ = new ExperimentsTab(m_);
    variablesTab_ = new VariablesTab(m_);
    arrayTab_ = new ArrayTab(m_);
    filterTab_ = new DigitalFilterTab(m_);
    optionsTab_ = new NmrOptionsTab(m_);
    // The order of the tabs matters: showVariablesTab() addresses the second one by its index, 1.
    settingsPages_->addTab(experimentsTab_, "Experiments");
    settingsPages_->addTab(variablesTab_, "Variables");
    settingsPages_->addTab(arrayTab_, "Array");
    settingsPages_->addTab(filterTab_, "Digital Filter");
    settingsPages_->addTab(optionsTab_, "Options");
    rightLayout->addWidget(settingsPages_, 1);
    // Connected after the tabs are added, so the change raised by the first addTab() is not seen
    // here; settingsPage_ already starts at 0 to match that tab.
    connect(settingsPages_, &QTabWidget::currentChanged, this, [this](int now) {
        // Leaving the Array tab with an array begun but none applied gives the array up.
        const bool leftArray = settingsPages_->widget(settingsPage_) == arrayTab_;
        // The page just left is read from settingsPage_ above, so it may move on only now. Going
        // from Array (2) to Experiments (0), leftArray is true and settingsPage_ becomes 0.
        // leave() stands last in the condition below so that it is called on a real departure and
        // not on every tab change; the page renders only if it returns true.
        settingsPage_ = now;
        if (leftArray && settingsPages_->widget(now) != arrayTab_ && arrayTab_->leave())
            render();
    });
    // Every settings tab stays readable without scroll arrows.
    settingsPages_->setUsesScrollButtons(false);
    // With the scroll arrows off, the tab bar needs its full width; this minimum keeps the
    // splitter from squeezing it.
    right->setMinimumWidth(settingsPages_->tabBar()->sizeHint().width() + 16);
    split->addWidget(right);
    // The plot takes what a wide window adds; the settings keep the width they need.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    // Neither side can be dragged shut, which agrees with setSplitterSizes() refusing a size of 0.
    split->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);

    connect(showHideInterfaceButton_, &QPushButton::clicked, this, [this] {
        // Height 0 hides the panel, 150 shows it again, as the button's caption says.
        const bool hidden = interfacePanel_->maximumHeight() <= 0;
        // The maximum height doubles as the record of whether the panel is hidden. Showing lifts
        // the limit entirely and sets shownHeight as the minimum, so the layout may give the panel
        // more than 150. Both limits must change together, since a minimum left at 150 would
        // contradict a maximum of 0.
        interfacePanel_->setMaximumHeight(hidden ? QWIDGETSIZE_MAX : 0);
        interfacePanel_->setMinimumHeight(hidden ? NmrInterfacePanel::shownHeight : 0);
        showHideInterfaceButton_->setText(hidden ? "Hide interface" : "Show interface");
    });

    // Whatever a part's handler changed may show on every part.
    connect(interfacePanel_, &NmrInterfacePanel::changed, this, &NmrPage::render);
    connect(runPanel_, &NmrRunPanel::changed, this, &NmrPage::render);
    connect(experimentsTab_, &ExperimentsTab::changed, this, &NmrPage::render);
    connect(variablesTab_, &VariablesTab::changed, this, &NmrPage::render);
    connect(arrayTab_, &ArrayTab::changed, this, &NmrPage::render);
    connect(filterTab_, &DigitalFilterTab::changed, this, &NmrPage::render);
    connect(optionsTab_, &NmrOptionsTab::changed, this, &NmrPage::render);
    // Signal joined to signal: the page takes no action and leaves the request to whoever is
    // connected to it.
    connect(runPanel_, &NmrRunPanel::dataSaveRequested, this, &NmrPage::dataSaveRequested);
    connect(experimentsTab_, &ExperimentsTab::pathRequested, this, &NmrPage::pathRequested);
    connect(experimentsTab_, &ExperimentsTab::loadExperimentRequested, this,
            &NmrPage::loadExperimentRequested);
    connect(variablesTab_, &VariablesTab::variablesPageRequested, this,
            &NmrPage::showVariablesPage);
    connect(arrayTab_, &ArrayTab::variablesPageRequested, this, &NmrPage::showVariablesPage);
    connect(arrayTab_, &ArrayTab::informationPageRequested, this, &NmrPage::showInformationPage);
    // This first render runs before any setter of the page can be called, so each part must cope
    // with having no job queue, array panel, information lines or GPIB terminal yet.
    render();
}

// Runs on every changed() of a part. A part's render() must therefore not emit changed() itself,
// or the two would call each other without end; the tabs whose widgets signal on programmatic
// changes guard against this with a flag.
void NmrPage::render() {
    runPanel_->render();
    experimentsTab_->render();
    variablesTab_->render();
    arrayTab_->render();
    filterTab_->render();
    optionsTab_->render();
    interfacePanel_->render();
}

void NmrPage::setPlotPanel(QWidget* panel) {
    // A widget newly added to the holder is stacked above its older siblings, so the progress bar
    // has to be raised again or the plot would cover it.
    plotHolder_->layout()->addWidget(panel);
    progress_->raise();
}

void NmrPage::showInformationPage() {
    interfacePanel_->showInformationPage();
}
void NmrPage::showVariablesPage() {
    interfacePanel_->showVariablesPage();
}
void NmrPage::showTerminalPage() {
    interfacePanel_->showTerminalPage();
}
void NmrPage::showVariablesTab() {
    settingsPages_->setCurrentIndex(1);
}

void NmrPage::setCurrentProgramName(const QString& name) {
    runPanel_->setCurrentProgramName(name);
}

void NmrPage::setDataFolder(const QString& folder) {
    experimentsTab_->setDataFolder(folder);
}

void NmrPage::setJobQueue(acquisition::JobQueuePanel* jobs) {
    experimentsTab_->setJobQueue(jobs);
    render();
}

// The pointer goes to two parts: the tab that edits the array and the run panel, which takes the
// count text from it. The run panel stores it without owning it, so the array panel must outlive
// its use there.
void NmrPage::setArrayPanel(acquisition::ArrayPanel* array) {
    arrayTab_->setArrayPanel(array);
    runPanel_->setArrayPanel(array);
    render();
}

void NmrPage::setInformationMemo(const link::LogLines* lines) {
    interfacePanel_->setInformationMemo(lines);
    render();
}

void NmrPage::showArrayPanelCount(bool on) {
    // Only a flag is set and nothing is drawn; the count changes with the next render().
    runPanel_->showArrayPanelCount(on);
}

QString NmrPage::carrierFrequencyText() const {
    return experimentsTab_->carrierFrequencyText();
}

void NmrPage::setCarrierFrequencyText(const QString& text) {
    experimentsTab_->setCarrierFrequencyText(text);
}

void NmrPage::setGpibTerminal(link::GpibTerminal* terminal) {
    interfacePanel_->setGpibTerminal(terminal);
    render();
}

void NmrPage::removeGpibPage() {
    interfacePanel_->removeGpibPage();
}

// The place is worked out at each call and does not follow a later resize. A plot 900 wide gives a
// bar of 300 starting at 300; one 240 wide gives the minimum of 120 starting at 60.
void NmrPage::showProgress(int maximum) {
    // Centred over the plot, as wide as a third of it.
    const int w = std::max(120, plotHolder_->width() / 3);
    const int h = progress_->sizeHint().height();
    progress_->setGeometry(plotHolder_->width() / 2 - w / 2, plotHolder_->height() / 2 - h / 2, w,
                           h);
    // With a maximum of 0 both ends of the range are equal, and Qt then shows a busy indicator
    // instead of a percentage.
    progress_->setRange(0, maximum);
    progress_->setValue(0);
    progress_->show();
    progress_->raise();
}

void NmrPage::setProgress(int value) {
    progress_->setValue(value);
}

void NmrPage::hideProgress() {
    progress_->hide();
}

QPushButton* NmrPage::runStopButton() const {
    return runPanel_->runStopButton();
}

QList<int> NmrPage::splitterSizes() const {
    return split_->sizes();
}

void NmrPage::setSplitterSizes(const QList<int>& sizes) {
    // Takes one positive width per side and drops anything else without a word: {700, 300} is
    // applied, while {700} or {700, 0} leaves the splitter as it is.
    if (sizes.size() == split_->count() &&
        std::all_of(sizes.begin(), sizes.end(), [](int w) { return w > 0; }))
        split_->setSizes(sizes);
}

} // namespace znmr::app
