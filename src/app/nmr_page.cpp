#include "app/nmr_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/filter_plot_widget.h"
#include "app/widget_helpers.h"
#include "common/number_format.h"

namespace znmr::app {

namespace {

constexpr int kInterfaceHeight = 150;

// A read-only memo in the fixed-pitch font.
QPlainTextEdit* memo(const char* name) {
    auto* m = readOnlyMemo(name);
    m->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return m;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A digit, backspace or Enter as the key handlers of the boxes take it; other keys give 0.
char keyChar(const QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return 13;
    if (e->key() == Qt::Key_Backspace)
        return 8;
    const QString t = e->text();
    return t.size() == 1 && t[0].unicode() < 128 ? static_cast<char>(t[0].unicode()) : 0;
}

} // namespace

NmrPage::NmrPage(NmrModels models, QWidget* parent) : QWidget(parent), m_(models) {
    setObjectName("NMRPage");
    auto* split = new QSplitter(Qt::Horizontal, this);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    plotHolder_ = new QWidget;
    plotHolder_->setLayout(new QVBoxLayout);
    plotHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(plotHolder_, 3);
    progress_ = named(new QProgressBar(plotHolder_), "USBTxProgressBar");
    progress_->hide();
    showHideInterfaceButton_ = named(new QPushButton("Hide interface"), "ShowHideInterfaceButton");
    leftLayout->addWidget(showHideInterfaceButton_, 0, Qt::AlignLeft);
    interfacePanel_ = buildInterfacePanel();
    leftLayout->addWidget(interfacePanel_, 1);
    split->addWidget(left);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(buildRunPanel());
    settingsPages_ = named(new QTabWidget, "NMRSettingsPageControl");
    settingsPages_->addTab(buildExperimentsTab(), "Experiments");
    settingsPages_->addTab(buildVariablesTab(), "Variables");
    settingsPages_->addTab(buildArrayTab(), "Array");
    settingsPages_->addTab(buildFilterTab(), "Digital Filter");
    settingsPages_->addTab(buildOptionsTab(), "Options");
    rightLayout->addWidget(settingsPages_, 1);
    connect(settingsPages_, &QTabWidget::currentChanged, this, [this](int now) {
        // Leaving the Array tab with an array begun but none applied gives the array up.
        const bool leftArray = settingsPages_->widget(settingsPage_) == arrayTab_;
        settingsPage_ = now;
        if (leftArray && array_ && settingsPages_->widget(now) != arrayTab_) {
            array_->TabSheet6Exit();
            render();
        }
    });
    // Every settings tab stays readable without scroll arrows.
    settingsPages_->setUsesScrollButtons(false);
    right->setMinimumWidth(settingsPages_->tabBar()->sizeHint().width() + 16);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);

    connect(showHideInterfaceButton_, &QPushButton::clicked, this, [this] {
        // Height 0 hides the panel, 150 shows it again, as the button's caption says.
        const bool hidden = interfacePanel_->maximumHeight() <= 0;
        interfacePanel_->setMaximumHeight(hidden ? QWIDGETSIZE_MAX : 0);
        interfacePanel_->setMinimumHeight(hidden ? kInterfaceHeight : 0);
        showHideInterfaceButton_->setText(hidden ? "Hide interface" : "Show interface");
    });
    render();
}

QWidget* NmrPage::buildInterfacePanel() {
    auto* panel = named(new QWidget, "InterfacePanel");
    panel->setMinimumHeight(kInterfaceHeight);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);

    interfacePages_ = named(new QTabWidget, "InterfacePageControl");
    terminalMemo_ = memo("TerminalMemo");
    terminalMemo_->installEventFilter(this);
    interfacePages_->addTab(terminalMemo_, "Pulse Programmer");
    rcvrTerminalMemo_ = memo("RCVRTerminalMemo");
    rcvrTerminalMemo_->setStyleSheet("background: navy; color: lime;");
    rcvrTerminalMemo_->installEventFilter(this);
    interfacePages_->addTab(rcvrTerminalMemo_, "Receiver");
    gpibTerminalMemo_ = memo("GPIBTerminalMemo");
    gpibTerminalMemo_->installEventFilter(this);
    interfacePages_->addTab(gpibTerminalMemo_, "GPIB-488");
    layout->addWidget(interfacePages_, 1);

    infoPages_ = named(new QTabWidget, "PageControl4");
    infoMemo_ = memo("infoMemo2");
    infoPages_->addTab(infoMemo_, "Information");
    variableInfoMemo_ = memo("VariableInfoMemo");
    infoPages_->addTab(variableInfoMemo_, "Variables");
    layout->addWidget(infoPages_, 1);

    auto* clear = named(new QPushButton("Clear", panel), "clearButton");
    clear->hide();
    connect(clear, &QPushButton::clicked, this, [this] {
        m_.pulser.clear();
        render();
    });
    return panel;
}

QWidget* NmrPage::buildRunPanel() {
    auto* box = new QGroupBox;
    auto* grid = new QGridLayout(box);
    runStopButton_ = named(new QPushButton("Run"), "runStopButton");
    runStopButton_->setMinimumHeight(36);
    acqCountEdit_ = named(new QLineEdit, "acqCountEdit");
    acqCountEdit_->setReadOnly(true);
    arrayCountEdit_ = named(new QLineEdit, "arrayCountEdit");
    arrayCountEdit_->setReadOnly(true);
    repeatScan_ = named(new QCheckBox("Repeat scan"), "RepeatScanCheckBox");
    fft_ = named(new QCheckBox("FFT"), "fft_RepeatScanCheckBox");
    dataSaveButton_ = named(new QPushButton("Save"), "dataSaveButton");
    acqPhaseEdit_ = named(new QLineEdit("0"), "AcqPhaseEdit");
    acqPhaseEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("-?[0-9.]*"), acqPhaseEdit_));
    acqPhaseEdit_->installEventFilter(this);
    acqPhaseUp_ = named(new QToolButton, "AcqPhaseUpDownUp");
    acqPhaseUp_->setArrowType(Qt::UpArrow);
    acqPhaseDown_ = named(new QToolButton, "AcqPhaseUpDownDown");
    acqPhaseDown_->setArrowType(Qt::DownArrow);
    currentPPGNameEdit_ = named(new QLineEdit, "currentPPGNameEdit");
    currentPPGNameEdit_->setReadOnly(true);

    grid->addWidget(runStopButton_, 0, 0, 2, 1);
    grid->addWidget(acqCountEdit_, 0, 1, 1, 3);
    grid->addWidget(arrayCountEdit_, 1, 1, 1, 3);
    grid->addWidget(repeatScan_, 2, 0);
    grid->addWidget(fft_, 2, 1);
    grid->addWidget(dataSaveButton_, 2, 3);
    grid->addWidget(new QLabel("Acq Phase"), 3, 0);
    auto* phase = new QHBoxLayout;
    phase->addWidget(acqPhaseEdit_);
    phase->addWidget(acqPhaseUp_);
    phase->addWidget(acqPhaseDown_);
    grid->addLayout(phase, 3, 1, 1, 3);
    grid->addWidget(currentPPGNameEdit_, 4, 0, 1, 4);

    connect(runStopButton_, &QPushButton::clicked, this, [this] {
        m_.run.runStopButtonClick();
        render();
    });
    connect(repeatScan_, &QCheckBox::clicked, this, [this](bool on) {
        m_.run.repeatScanCheckBoxClick(on);
        render();
    });
    connect(fft_, &QCheckBox::clicked, this, [this](bool on) {
        m_.run.fftRepeatScanCheckBoxClick(on);
        render();
    });
    connect(dataSaveButton_, &QPushButton::clicked, this, &NmrPage::dataSaveRequested);
    connect(acqPhaseEdit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_.run.setAcqPhaseText(t.toStdString()); });
    connect(acqPhaseUp_, &QToolButton::clicked, this, [this] { stepAcqPhase(1); });
    connect(acqPhaseDown_, &QToolButton::clicked, this, [this] { stepAcqPhase(-1); });
    return box;
}

void NmrPage::stepAcqPhase(int direction) {
    // The up-down runs from -360 to 360 in steps of 10 and steps the edit's text.
    const double now = parseNumber(acqPhaseEdit_->text().toStdString()).value_or(0);
    const double next = std::clamp(now + 10 * direction, -360.0, 360.0);
    m_.run.setAcqPhaseText(formatGeneral(next));
    m_.run.acqPhaseUpDownClick();
    render();
}

QWidget* NmrPage::buildExperimentsTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    autoSave_ = named(new QCheckBox("Automatic data save"), "autoSaveCheckBox");
    subDirectory_ =
        named(new QCheckBox("Create subdirectory automatically"), "subDirectoryCheckBox");
    asciSave_ = named(new QCheckBox("Save a text data file (.dat)"), "asciSaveCheckBox");
    setPathButton_ = named(new QPushButton("Path"), "setPathButton");
    auto* folder = named(new QLineEdit, "currentDirectoryEdit");
    folder->setReadOnly(true);
    dataFolder_ = folder;
    auto* carrier = named(new QLineEdit("100"), "carrierFrequencyEdit");
    carrierFrequency_ = carrier;
    layout->addWidget(autoSave_);
    layout->addWidget(subDirectory_);
    layout->addWidget(asciSave_);
    loadExpButton_ = named(new QPushButton("Load Experiment"), "loadExpButton");
    auto* path = new QHBoxLayout;
    path->addWidget(setPathButton_);
    path->addWidget(folder, 1);
    path->addWidget(loadExpButton_);
    layout->addLayout(path);
    auto* sf = new QHBoxLayout;
    sf->addWidget(new QLabel("SF1 (MHz)"));
    sf->addWidget(carrier);
    layout->addLayout(sf);

    // The job queue.
    auto* jobs = named(new QGroupBox("Jobs"), "jobGroupBox");
    auto* jl = new QGridLayout(jobs);
    jobList_ = named(new QListWidget, "jobListBox");
    jobList_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* add = named(new QPushButton("Add job"), "addJobButton");
    clearJobButton_ = named(new QPushButton("Clear"), "clearJobButton");
    runJobButton_ = named(new QPushButton("Run job"), "jobImplementButton");
    jobInterval_ = named(new QSpinBox, "jobIntervalEdit");
    jobInterval_->setRange(acquisition::JobQueuePanel::intervalMin,
                           acquisition::JobQueuePanel::intervalMax);
    jobInterval_->setValue(10);
    jl->addWidget(jobList_, 0, 0, 1, 4);
    jl->addWidget(add, 1, 0);
    jl->addWidget(clearJobButton_, 1, 1);
    jl->addWidget(runJobButton_, 1, 2, 1, 2);
    jl->addWidget(new QLabel("Interval between exps"), 2, 0, 1, 2);
    jl->addWidget(jobInterval_, 2, 2);
    jl->addWidget(new QLabel("sec"), 2, 3);
    layout->addWidget(jobs, 1);

    connect(add, &QPushButton::clicked, this, [this] {
        if (!jobs_)
            return;
        const QString file = QFileDialog::getOpenFileName(this, "Add job", QString(),
                                                          "zorvanek NMR experimental file (*.exp)");
        if (file.isEmpty())
            return;
        jobs_->addJob(file.toStdString());
        // The queue starts the runs from now on.
        m_.run.setRunStopEnabled(jobs_->runButtonEnabled());
        render();
    });
    connect(clearJobButton_, &QPushButton::clicked, this, [this] {
        if (jobs_) {
            jobs_->clearJobs();
            m_.run.setRunStopEnabled(jobs_->runButtonEnabled());
        }
        render();
    });
    connect(runJobButton_, &QPushButton::clicked, this, [this] {
        if (!jobs_)
            return;
        jobs_->setIntervalText(std::to_string(jobInterval_->value()));
        jobs_->runJob();
        render();
    });
    connect(jobList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (jobs_ && !rendering_)
            jobs_->select(row);
    });
    connect(jobList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!jobs_ || jobs_->selected() < 0)
            return;
        QMenu menu;
        QAction* del = menu.addAction("Delete");
        del->setObjectName("Delete1");
        if (menu.exec(jobList_->mapToGlobal(at)) == del) {
            jobs_->deleteSelected();
            render();
        }
    });
    connect(setPathButton_, &QPushButton::clicked, this, &NmrPage::pathRequested);
    connect(loadExpButton_, &QPushButton::clicked, this, &NmrPage::loadExperimentRequested);
    connect(autoSave_, &QCheckBox::clicked, this, [this](bool on) { m_.run.setAutoSave(on); });
    connect(subDirectory_, &QCheckBox::clicked, this,
            [this](bool on) { m_.run.setCreateSubdirectory(on); });
    connect(asciSave_, &QCheckBox::clicked, this, [this](bool on) { m_.run.setSaveTextData(on); });
    return tab;
}

QWidget* NmrPage::buildVariablesTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    variableList_ = named(new QTreeWidget, "VariableListView");
    variableList_->setColumnCount(3);
    variableList_->setHeaderLabels({"Variable", "Caption", "Value"});
    variableList_->setRootIsDecorated(false);
    variableList_->setAlternatingRowColors(true);
    for (int c = 0; c < 3; ++c)
        variableList_->setColumnWidth(c, 100);
    variableLabel_ = named(new QLabel("Edit Variable"), "Label1");
    variableEdit_ = named(new QLineEdit, "VariableEdit");
    variableEdit_->installEventFilter(this);
    timeUnit_ = named(new QComboBox, "timeUnitComboBox");
    timeUnit_->addItems({"n", "u", "m", "s"});
    applyButton_ = named(new QPushButton("Apply"), "applyButton");
    layout->addWidget(variableList_, 1);
    auto* edit = new QHBoxLayout;
    edit->addWidget(variableLabel_);
    edit->addWidget(variableEdit_, 1);
    edit->addWidget(timeUnit_);
    edit->addWidget(applyButton_);
    layout->addLayout(edit);

    connect(variableList_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (rendering_)
            return;
        const auto* item = variableList_->currentItem();
        m_.variables.selectItem(
            item ? variableList_->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1);
        if (item)
            showVariablesPage();
        render();
    });
    connect(variableEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_.variables.editChanged(t.toStdString());
        render();
    });
    connect(timeUnit_, &QComboBox::activated, this, [this](int i) {
        m_.variables.unitChanged(static_cast<TUnitOfTime>(i));
        render();
    });
    connect(applyButton_, &QPushButton::clicked, this, [this] {
        m_.variables.applyButtonClick();
        render();
    });
    return tab;
}

QWidget* NmrPage::buildArrayTab() {
    auto* tab = new QWidget;
    arrayTab_ = tab;
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(new QLabel("scan option"));
    nstCombo_ = named(new QComboBox, "NSTComboBox");
    nstCombo_->addItems({"Normal acquisition", "Hypercomplex acquisition"});
    for (int n = 3; n <= 16; ++n)
        nstCombo_->addItem(QString::number(n));
    layout->addWidget(nstCombo_);
    enableArray_ = named(new QCheckBox("Enable Array experiment"), "enableArrayCheckBox");
    layout->addWidget(enableArray_);
    variableCombo_ = named(new QComboBox, "variableComboBox");
    layout->addWidget(variableCombo_);

    arrayVariableGroup_ = named(new QGroupBox, "arrayVariableGroupBox");
    auto* group = new QVBoxLayout(arrayVariableGroup_);
    auto* kinds = new QHBoxLayout;
    linearArray_ = named(new QRadioButton("Linear array"), "linearArrayRadioButton");
    randomArray_ = named(new QRadioButton("Random array"), "randomArrayRadioButton");
    linearArray_->setChecked(true);
    kinds->addWidget(linearArray_);
    kinds->addWidget(randomArray_);
    group->addLayout(kinds);

    linearPanel_ = named(new QWidget, "linearArrayPanel");
    auto* linear = new QGridLayout(linearPanel_);
    linear->setContentsMargins(0, 0, 0, 0);
    auto unitBox = [](const char* name) {
        auto* box = named(new QComboBox, name);
        box->addItems({"n", "u", "m", "s"});
        box->setCurrentIndex(-1);
        return box;
    };
    initialValueEdit_ = named(new QLineEdit, "initialValueEdit");
    initialUnit_ = unitBox("initialValueUnitComboBox");
    incrementEdit_ = named(new QLineEdit, "incrementEdit");
    incrementUnit_ = unitBox("incrementUnitComboBox");
    arrayLengthEdit_ = named(new QLineEdit, "arrayLengthEdit");
    arrayApplyButton_ = named(new QPushButton("Apply"), "arrayApplyButton");
    linear->addWidget(new QLabel("Initial Value"), 0, 0);
    linear->addWidget(initialValueEdit_, 0, 1);
    linear->addWidget(initialUnit_, 0, 2);
    linear->addWidget(new QLabel("Increment"), 1, 0);
    linear->addWidget(incrementEdit_, 1, 1);
    linear->addWidget(incrementUnit_, 1, 2);
    linear->addWidget(new QLabel("Array Length"), 2, 0);
    linear->addWidget(arrayLengthEdit_, 2, 1);
    linear->addWidget(arrayApplyButton_, 3, 1, 1, 2, Qt::AlignRight);
    group->addWidget(linearPanel_);

    randomPanel_ = named(new QWidget, "randomArrayPanel");
    auto* random = new QVBoxLayout(randomPanel_);
    random->setContentsMargins(0, 0, 0, 0);
    auto* instructions = readOnlyMemo("randomArrayInstructionMemo");
    instructions->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    instructions->setPlainText("One value per line. Times are in microseconds; empty lines are "
                               "skipped.");
    instructions->setMaximumHeight(56);
    random->addWidget(instructions);
    randomArrayMemo_ = named(new QPlainTextEdit, "randomArrayMemo");
    random->addWidget(randomArrayMemo_, 1);
    auto* randomApply = named(new QPushButton("Apply"), "randomArrayApplyButton");
    random->addWidget(randomApply, 0, Qt::AlignRight);
    group->addWidget(randomPanel_, 1);
    arrayVariableGroup_->hide();
    layout->addWidget(arrayVariableGroup_, 1);

    layout->addWidget(new QLabel("List of arrayed variable(s)"));
    arrayVariableList_ = named(new QListWidget, "ArrayVariableListBox");
    layout->addWidget(arrayVariableList_, 1);

    connect(nstCombo_, &QComboBox::activated, this, [this](int i) {
        m_.run.nstComboBoxChange(i);
        render();
    });
    connect(enableArray_, &QCheckBox::clicked, this, [this](bool on) {
        if (array_)
            array_->enableArrayCheckBoxClick(on);
        else
            m_.run.setEnableArray(on);
        render();
    });
    connect(variableCombo_, &QComboBox::activated, this, [this](int i) {
        if (!array_)
            return;
        array_->variableComboBoxSelect(i);
        render();
    });
    connect(linearArray_, &QRadioButton::clicked, this, [this] {
        if (!array_)
            return;
        array_->linearArrayRadioButtonClick();
        render();
    });
    connect(randomArray_, &QRadioButton::clicked, this, [this] {
        if (!array_)
            return;
        array_->randomArrayRadioButtonClick();
        render();
    });
    connect(initialValueEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (array_)
            array_->setInitialText(t.toStdString());
    });
    connect(incrementEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (array_)
            array_->setIncrementText(t.toStdString());
    });
    connect(arrayLengthEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (array_)
            array_->setLengthText(t.toStdString());
    });
    connect(initialUnit_, &QComboBox::activated, this, [this](int i) {
        if (array_)
            array_->setInitialUnit(static_cast<TUnitOfTime>(i));
    });
    connect(incrementUnit_, &QComboBox::activated, this, [this](int i) {
        if (array_)
            array_->setIncrementUnit(static_cast<TUnitOfTime>(i));
    });
    connect(randomArrayMemo_, &QPlainTextEdit::textChanged, this, [this] {
        if (array_ && !rendering_)
            array_->setRandomArrayText(randomArrayMemo_->toPlainText().toStdString());
    });
    connect(arrayApplyButton_, &QPushButton::clicked, this, [this] {
        if (!array_)
            return;
        array_->arrayApplyButtonClick();
        showArrayPage();
        render();
    });
    connect(randomApply, &QPushButton::clicked, this, [this] {
        if (!array_)
            return;
        array_->randomArrayApplyButtonClick();
        showArrayPage();
        render();
    });
    return tab;
}

void NmrPage::showArrayPage() {
    switch (array_->shownPage()) {
    case acquisition::ArrayInfoPage::variables:
        showVariablesPage();
        break;
    case acquisition::ArrayInfoPage::information:
        showInformationPage();
        break;
    case acquisition::ArrayInfoPage::none:
        break;
    }
}

void NmrPage::renderArrayTab() {
    const acquisition::RunControls& c = m_.run.controls();
    enableArray_->setEnabled(c.enableArrayEnabled);
    variableCombo_->setEnabled(c.variableComboEnabled);
    arrayVariableGroup_->setEnabled(c.arrayVariableGroupEnabled);
    if (!array_) {
        enableArray_->setChecked(m_.run.options().enableArray);
        return;
    }
    const acquisition::ArrayPanel& a = *array_;
    enableArray_->setChecked(a.enableArrayChecked());
    const QStringList items = toQStringList(a.comboItems());
    QStringList shown;
    for (int i = 0; i < variableCombo_->count(); ++i)
        shown << variableCombo_->itemText(i);
    if (shown != items) {
        variableCombo_->clear();
        variableCombo_->addItems(items);
    }
    // Without a choice the combo shows the panel's text ("Select from below", "no array").
    variableCombo_->setPlaceholderText(q(a.comboText()));
    variableCombo_->setCurrentIndex(a.chosenVariable() >= 0 ? items.indexOf(q(a.comboText())) : -1);

    arrayVariableGroup_->setVisible(a.groupVisible());
    arrayVariableGroup_->setTitle(q(a.groupCaption()));
    linearArray_->setVisible(a.radioButtonsVisible());
    randomArray_->setVisible(a.radioButtonsVisible());
    linearArray_->setChecked(!a.randomArrayChecked());
    randomArray_->setChecked(a.randomArrayChecked());
    randomPanel_->setVisible(a.randomPanelVisible());
    linearPanel_->setVisible(!a.randomPanelVisible());
    arrayApplyButton_->setEnabled(a.linearApplyEnabled());
    auto showText = [](QLineEdit* edit, const std::string& text) {
        if (edit->text().toStdString() != text)
            edit->setText(q(text));
    };
    showText(initialValueEdit_, a.initialText());
    showText(incrementEdit_, a.incrementText());
    showText(arrayLengthEdit_, a.lengthText());
    initialUnit_->setVisible(a.unitBoxesVisible());
    incrementUnit_->setVisible(a.unitBoxesVisible());
    initialUnit_->setCurrentIndex(a.initialUnit() ? static_cast<int>(*a.initialUnit()) : -1);
    incrementUnit_->setCurrentIndex(a.incrementUnit() ? static_cast<int>(*a.incrementUnit()) : -1);
    showLines(randomArrayMemo_, a.randomArrayLines());
    showItems(arrayVariableList_, a.arrayVariableList());
}

QWidget* NmrPage::buildFilterTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    filterGroup_ = named(new QGroupBox("Digital Filter"), "digitalFilterGroupBox");
    auto* grid = new QGridLayout(filterGroup_);
    dfOn_ = named(new QRadioButton("On"), "dfOnRadioButton");
    dfOff_ = named(new QRadioButton("Off"), "dfOffRadioButton");
    dfAutomatic_ = named(new QRadioButton("Automatic"), "dFilterRadioButton1");
    dfManual_ = named(new QRadioButton("Manual"), "dFilterRadioButton2");
    auto* onOff = new QWidget;
    auto* onOffLayout = new QHBoxLayout(onOff);
    onOffLayout->addWidget(dfOn_);
    onOffLayout->addWidget(dfOff_);
    auto* mode = new QWidget;
    auto* modeLayout = new QHBoxLayout(mode);
    modeLayout->addWidget(dfAutomatic_);
    modeLayout->addWidget(dfManual_);
    dfTrackBar_ = named(new QSlider(Qt::Horizontal), "dfTrackBar1");
    dfTrackBar_->setRange(link::trackbarMin, link::trackbarMax);
    cutoffLabel_ = named(new QLabel, "cutoffFreqLabel");
    grid->addWidget(onOff, 0, 0);
    grid->addWidget(mode, 0, 1);
    grid->addWidget(dfTrackBar_, 1, 0);
    grid->addWidget(cutoffLabel_, 1, 1);
    layout->addWidget(filterGroup_);
    auto* pages = named(new QTabWidget, "filterPageControl");
    responsePlot_ =
        named(new FilterPlotWidget(FilterPlotWidget::Plot::frequencyResponse), "ResponsePaintBox");
    impulsePlot_ =
        named(new FilterPlotWidget(FilterPlotWidget::Plot::impulseResponse), "FIRPaintBox");
    pages->addTab(responsePlot_, "Freq. Response");
    pages->addTab(impulsePlot_, "Impulse Response");
    coefficientMemo_ = memo("Memo1");
    coefficientMemo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    pages->addTab(coefficientMemo_, "RCVR Com.");
    layout->addWidget(pages, 1);

    connect(dfOn_, &QRadioButton::clicked, this, [this] {
        m_.filter.chooseOn();
        render();
    });
    connect(dfOff_, &QRadioButton::clicked, this, [this] {
        m_.filter.chooseOff();
        render();
    });
    connect(dfAutomatic_, &QRadioButton::clicked, this, [this] {
        m_.filter.chooseAutomatic();
        render();
    });
    connect(dfManual_, &QRadioButton::clicked, this, [this] {
        m_.filter.chooseManual();
        render();
    });
    connect(dfTrackBar_, &QSlider::valueChanged, this, [this](int p) {
        if (rendering_)
            return;
        m_.filter.moveTrackbar(p);
        render();
    });
    return tab;
}

QWidget* NmrPage::buildOptionsTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);

    auto* spectrometer = named(new QGroupBox("Spectrometer"), "spectrometerGroupBox");
    auto* sl = new QGridLayout(spectrometer);
    sl->addWidget(new QLabel("FPGA communication"), 0, 0);
    openCloseButton_ = named(new QPushButton("Open"), "ppgOpenCloseButton");
    sl->addWidget(openCloseButton_, 0, 1);
    auto* build = named(new QPushButton("build number"), "getBuildNumberButton");
    auto* clk = named(new QPushButton("CLK Freq."), "getCLKFreqButton");
    sl->addWidget(build, 1, 0);
    sl->addWidget(clk, 1, 1);
    layout->addWidget(spectrometer);

    transferGroup_ = named(new QGroupBox("Data transfer"), "dataTransferGroupBox");
    auto* tl = new QGridLayout(transferGroup_);
    step1_ = named(new QRadioButton("Data transfer every scan"), "stepRadioButton1");
    step2_ = named(new QRadioButton("Data transfer every"), "stepRadioButton2");
    stepCombo_ = named(new QComboBox, "stepComboBox");
    stepCombo_->setEditable(true);
    for (int n :
         {1, 2, 3, 4, 5, 8, 10, 15, 20, 30, 40, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500})
        stepCombo_->addItem(QString::number(n));
    stepCombo_->setEditText("10");
    stepCombo_->lineEdit()->installEventFilter(this);
    tl->addWidget(step1_, 0, 0, 1, 2);
    tl->addWidget(step2_, 1, 0);
    tl->addWidget(stepCombo_, 1, 1);
    layout->addWidget(transferGroup_);

    auto* nacq = named(new QGroupBox("Scans per single sequence"), "nacqGroupBox");
    auto* nl = new QGridLayout(nacq);
    nacq1_ = named(new QRadioButton("1 (Default)"), "nacqRadioButton1");
    nacq2_ = named(new QRadioButton("More than 1"), "nacqRadioButton2");
    nacqCombo_ = named(new QComboBox, "nacqComboBox");
    for (int n = 2; n <= 32; ++n)
        nacqCombo_->addItem(QString::number(n));
    nl->addWidget(nacq1_, 0, 0, 1, 2);
    nl->addWidget(nacq2_, 1, 0);
    nl->addWidget(nacqCombo_, 1, 1);
    layout->addWidget(nacq);

    spinNoise_ = named(new QCheckBox("Spin-noise spectroscopy (under test)"), "spinNoiseCheckBox");
    layout->addWidget(spinNoise_);
    layout->addStretch();

    connect(openCloseButton_, &QPushButton::clicked, this, [this] {
        m_.usb.toggle();
        render();
    });
    connect(build, &QPushButton::clicked, this, [this] { m_.pulser.requestBuildNumber(); });
    connect(clk, &QPushButton::clicked, this, [this] { m_.pulser.requestClockFrequency(); });
    connect(step1_, &QRadioButton::clicked, this, [this] {
        m_.run.stepRadioButton1Click();
        render();
    });
    connect(step2_, &QRadioButton::clicked, this, [this] {
        m_.run.setStepText(stepCombo_->currentText().toStdString());
        m_.run.stepRadioButton2Click();
        render();
    });
    connect(stepCombo_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!rendering_)
            m_.run.setStepText(t.toStdString());
    });
    connect(nacq1_, &QRadioButton::clicked, this, [this] {
        m_.run.nacqRadioButton1Click();
        render();
    });
    connect(nacq2_, &QRadioButton::clicked, this, [this] {
        m_.run.setNacqText(nacqCombo_->currentText().toStdString());
        m_.run.nacqRadioButton2Click();
        render();
    });
    connect(nacqCombo_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!rendering_)
            m_.run.setNacqText(t.toStdString());
    });
    connect(spinNoise_, &QCheckBox::clicked, this, [this](bool on) {
        m_.run.spinNoiseCheckBoxClick(on);
        render();
    });
    return tab;
}

bool NmrPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const char c = keyChar(key);
    if (watched == terminalMemo_) {
        if (c != 0) {
            m_.pulser.keyPress(c);
            render();
        }
        return true;
    }
    if (watched == rcvrTerminalMemo_) {
        if (c != 0) {
            const std::string message = m_.receiver.keyPress(c, m_.run.running());
            render();
            if (!message.empty())
                showMessage(message);
        }
        return true;
    }
    if (watched == gpibTerminalMemo_) {
        if (c != 0 && gpib_) {
            gpib_->keyPress(c);
            render();
        }
        return true;
    }
    if (watched == acqPhaseEdit_) {
        m_.run.setAcqPhaseText(acqPhaseEdit_->text().toStdString());
        const bool pass = m_.run.acqPhaseEditKeyPress(c);
        render();
        return !pass;
    }
    if (watched == variableEdit_ && c == 13) {
        m_.variables.editKeyPress(c);
        render();
        return true;
    }
    if (watched == stepCombo_->lineEdit() && c != 0) {
        m_.run.setStepText(stepCombo_->currentText().toStdString());
        const bool pass = m_.run.stepComboBoxKeyPress(c);
        if (c == 13)
            render();
        return !pass;
    }
    return QWidget::eventFilter(watched, event);
}

void NmrPage::showMessage(const std::string& text) {
    QMessageBox::information(this, "ZORVANEK NMR", q(text));
}

void NmrPage::renderMemo(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    if (!showLines(memo, lines))
        return;
    // The newest line is always in view.
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

void NmrPage::render() {
    rendering_ = true;
    const acquisition::RunControls& c = m_.run.controls();
    const acquisition::AcquisitionOptions& o = m_.run.options();
    runStopButton_->setText(q(c.runStopCaption));
    runStopButton_->setEnabled(c.runStopEnabled);
    acqCountEdit_->setVisible(c.acqCountVisible);
    acqCountEdit_->setText(q(c.acqCountText));
    arrayCountEdit_->setVisible(c.arrayCountVisible);
    arrayCountEdit_->setText(
        q(arrayPanelCount_ && array_ ? array_->arrayCountText() : c.arrayCountText));
    repeatScan_->setChecked(o.repeatScan);
    repeatScan_->setEnabled(c.repeatScanEnabled);
    fft_->setVisible(c.fftVisible);
    fft_->setChecked(o.fftRepeatScan);
    dataSaveButton_->setEnabled(c.saveEnabled);
    if (acqPhaseEdit_->text().toStdString() != o.acqPhaseText)
        acqPhaseEdit_->setText(q(o.acqPhaseText));
    acqPhaseEdit_->setReadOnly(c.acqPhaseReadOnly);
    acqPhaseUp_->setEnabled(c.acqPhaseUpDownEnabled);
    acqPhaseDown_->setEnabled(c.acqPhaseUpDownEnabled);

    autoSave_->setChecked(o.autoSave);
    autoSave_->setEnabled(c.autoSaveEnabled);
    subDirectory_->setChecked(o.createSubdirectory);
    asciSave_->setChecked(o.saveTextData);
    setPathButton_->setEnabled(c.pathEnabled);
    // An experiment file recompiles and transfers: not while a run uses the program.
    loadExpButton_->setEnabled(!m_.run.running());
    if (jobs_) {
        showItems(jobList_, jobs_->lines());
        jobList_->setCurrentRow(jobs_->selected());
        runJobButton_->setEnabled(jobs_->runJobEnabled());
    }

    // The Variables tab.
    const auto& rows = m_.variables.rows();
    if (variableList_->topLevelItemCount() != static_cast<int>(rows.size())) {
        variableList_->clear();
        for (std::size_t i = 0; i < rows.size(); ++i)
            variableList_->addTopLevelItem(new QTreeWidgetItem);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QTreeWidgetItem* item = variableList_->topLevelItem(static_cast<int>(i));
        item->setText(0, q(rows[i].name));
        item->setText(1, q(rows[i].caption));
        item->setText(2, q(rows[i].value));
    }
    const int selected = m_.variables.selected();
    if (selected >= 0 && selected < variableList_->topLevelItemCount())
        variableList_->setCurrentItem(variableList_->topLevelItem(selected));
    variableList_->setEnabled(c.variableListEnabled);
    variableLabel_->setText(q(m_.variables.labelText().empty() ? std::string("Edit Variable")
                                                               : m_.variables.labelText()));
    if (variableEdit_->text().toStdString() != m_.variables.editText())
        variableEdit_->setText(q(m_.variables.editText()));
    variableEdit_->setEnabled(c.variableEditEnabled && m_.variables.editEnabled());
    timeUnit_->setVisible(m_.variables.unitVisible() && selected >= 0);
    timeUnit_->setEnabled(c.timeUnitEnabled && m_.variables.editEnabled());
    if (m_.variables.unit() != TUnitOfTime::noUnit)
        timeUnit_->setCurrentIndex(static_cast<int>(m_.variables.unit()));
    applyButton_->setEnabled(m_.variables.applyEnabled());
    renderMemo(variableInfoMemo_, m_.variables.infoMemo().lines());

    nstCombo_->setCurrentIndex(o.nstIndex);
    renderArrayTab();

    filterGroup_->setEnabled(c.digitalFilterEnabled);
    dfOn_->setChecked(m_.filter.on());
    dfOff_->setChecked(!m_.filter.on());
    dfAutomatic_->setChecked(!m_.filter.manual());
    dfManual_->setChecked(m_.filter.manual());
    dfTrackBar_->setEnabled(m_.filter.trackbarEnabled());
    dfTrackBar_->setValue(m_.filter.trackbarPosition());
    cutoffLabel_->setText(q(m_.filter.label()));
    if (coefficientMemo_->toPlainText().toStdString() != m_.filter.coefficientText())
        coefficientMemo_->setPlainText(q(m_.filter.coefficientText()));
    responsePlot_->showFilter(m_.filter.filter());
    impulsePlot_->showFilter(m_.filter.filter());

    transferGroup_->setEnabled(c.dataTransferEnabled);
    step1_->setChecked(!o.stepEvery);
    step2_->setChecked(o.stepEvery);
    stepCombo_->setEnabled(c.stepBoxEnabled);
    if (stepCombo_->currentText().toStdString() != o.stepText)
        stepCombo_->setEditText(q(o.stepText));
    nacq1_->setChecked(!o.nacqMore);
    nacq2_->setChecked(o.nacqMore);
    nacqCombo_->setEnabled(c.nacqBoxEnabled);
    spinNoise_->setChecked(o.spinNoise);
    openCloseButton_->setText(q(std::string(m_.usb.buttonCaption())));

    renderMemo(infoMemo_, information_ ? information_->lines() : m_.run.infoMemo().lines());
    renderMemo(terminalMemo_, m_.pulser.terminal().lines());
    renderMemo(rcvrTerminalMemo_, m_.receiver.terminal().lines());
    if (gpib_)
        renderMemo(gpibTerminalMemo_, gpib_->lines().lines());
    rendering_ = false;
}

void NmrPage::setPlotPanel(QWidget* panel) {
    plotHolder_->layout()->addWidget(panel);
    progress_->raise();
}

void NmrPage::showInformationPage() {
    infoPages_->setCurrentIndex(0);
}
void NmrPage::showVariablesPage() {
    infoPages_->setCurrentIndex(1);
}
void NmrPage::showTerminalPage() {
    interfacePages_->setCurrentIndex(0);
}
void NmrPage::showVariablesTab() {
    settingsPages_->setCurrentIndex(1);
}

void NmrPage::setCurrentProgramName(const QString& name) {
    currentPPGNameEdit_->setText("Current pulse program: " + name);
}

void NmrPage::setDataFolder(const QString& folder) {
    dataFolder_->setText(folder);
}

void NmrPage::setJobQueue(acquisition::JobQueuePanel* jobs) {
    jobs_ = jobs;
    render();
}

void NmrPage::setArrayPanel(acquisition::ArrayPanel* array) {
    array_ = array;
    render();
}

void NmrPage::setInformationMemo(const link::LogLines* lines) {
    information_ = lines;
    render();
}

void NmrPage::showArrayPanelCount(bool on) {
    arrayPanelCount_ = on;
}

QString NmrPage::carrierFrequencyText() const {
    return carrierFrequency_->text();
}

void NmrPage::setCarrierFrequencyText(const QString& text) {
    carrierFrequency_->setText(text);
}

void NmrPage::setGpibTerminal(link::GpibTerminal* terminal) {
    gpib_ = terminal;
    render();
}

void NmrPage::removeGpibPage() {
    for (int i = 0; i < interfacePages_->count(); ++i)
        if (interfacePages_->tabText(i) == "GPIB-488") {
            QWidget* page = interfacePages_->widget(i);
            interfacePages_->removeTab(i);
            page->deleteLater();
            gpibTerminalMemo_ = nullptr;
            return;
        }
}

void NmrPage::showProgress(int maximum) {
    // Centred over the plot, as wide as a third of it.
    const int w = std::max(120, plotHolder_->width() / 3);
    const int h = progress_->sizeHint().height();
    progress_->setGeometry(plotHolder_->width() / 2 - w / 2, plotHolder_->height() / 2 - h / 2, w,
                           h);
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

} // namespace znmr::app
