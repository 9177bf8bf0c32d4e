/*
 * Builds the controls for saving, the data folder, the carrier frequency and the job queue. The
 * saving check boxes write directly to the run options, while choosing the folder and loading an
 * experiment are passed on as signals. Queue actions go to a job panel that may be absent, and
 * changed then asks the page to render. During render() the flag rendering_ keeps row changes in
 * the job list from being taken for the user's selection.
 */
#include "app/nmr_experiments_tab.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/nmr_widget_helpers.h"

namespace znmr::app {

ExperimentsTab::ExperimentsTab(NmrModels models, QWidget* parent) : QWidget(parent), m_(models) {
    auto* layout = new QVBoxLayout(this);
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
    // The range is set before the value, because setValue clamps to the range in force at that
    // moment.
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

    // A cancelled dialog returns an empty name, and then neither the queue nor the run is touched.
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
        emit changed();
    });
    // An emptied queue can change who may start a run, so the run's start and stop permission is
    // taken from the queue again, as after adding a job.
    connect(clearJobButton_, &QPushButton::clicked, this, [this] {
        if (jobs_) {
            jobs_->clearJobs();
            m_.run.setRunStopEnabled(jobs_->runButtonEnabled());
        }
        emit changed();
    });
    connect(runJobButton_, &QPushButton::clicked, this, [this] {
        if (!jobs_)
            return;
        // The interval reaches the queue only here, as text (10 becomes "10"), and before runJob
        // so that the started queue uses it. Turning the spin box at other times has no effect on
        // the model.
        jobs_->setIntervalText(std::to_string(jobInterval_->value()));
        jobs_->runJob();
        emit changed();
    });
    // currentRowChanged also fires when render() refills the list and sets the row. Without the
    // rendering_ test those passing rows would overwrite the queue's own selection.
    connect(jobList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (jobs_ && !rendering_)
            jobs_->select(row);
    });
    // The menu acts on the queue's selected job, not on the row under the pointer, and does not
    // open without a selection. exec returns null when the menu is dismissed, which never equals
    // the Delete action.
    connect(jobList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!jobs_ || jobs_->selected() < 0)
            return;
        QMenu menu;
        QAction* del = menu.addAction("Delete");
        del->setObjectName("Delete1");
        if (menu.exec(jobList_->mapToGlobal(at)) == del) {
            jobs_->deleteSelected();
            emit changed();
        }
    });
    connect(setPathButton_, &QPushButton::clicked, this, &ExperimentsTab::pathRequested);
    connect(loadExpButton_, &QPushButton::clicked, this, &ExperimentsTab::loadExperimentRequested);
    // No changed signal is needed for the three saving options: the box already shows the new
    // state, and render() reads the same options later.
    connect(autoSave_, &QCheckBox::clicked, this, [this](bool on) { m_.run.setAutoSave(on); });
    connect(subDirectory_, &QCheckBox::clicked, this,
            [this](bool on) { m_.run.setCreateSubdirectory(on); });
    connect(asciSave_, &QCheckBox::clicked, this, [this](bool on) { m_.run.setSaveTextData(on); });
}

void ExperimentsTab::render() {
    rendering_ = true;
    const acquisition::RunControls& c = m_.run.controls();
    const acquisition::AcquisitionOptions& o = m_.run.options();
    autoSave_->setChecked(o.autoSave);
    autoSave_->setEnabled(c.autoSaveEnabled);
    subDirectory_->setChecked(o.createSubdirectory);
    asciSave_->setChecked(o.saveTextData);
    setPathButton_->setEnabled(c.pathEnabled);
    // An experiment file recompiles and transfers: not while a run uses the program.
    loadExpButton_->setEnabled(!m_.run.running());
    if (jobs_) {
        // The lines go in before the row is set, since the row refers to the new list. A selection
        // of -1 leaves no row current.
        showItems(jobList_, jobs_->lines());
        jobList_->setCurrentRow(jobs_->selected());
        runJobButton_->setEnabled(jobs_->runJobEnabled());
    }
    rendering_ = false;
}

// Only shows the folder; no model is changed, so the caller has to set the folder wherever it is
// used for saving.
void ExperimentsTab::setDataFolder(const QString& folder) {
    dataFolder_->setText(folder);
}

// The field has no validator, so the text may be empty or not a number; the caller has to parse
// and check it.
QString ExperimentsTab::carrierFrequencyText() const {
    return carrierFrequency_->text();
}

void ExperimentsTab::setCarrierFrequencyText(const QString& text) {
    carrierFrequency_->setText(text);
}

} // namespace znmr::app
