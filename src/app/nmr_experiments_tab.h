#pragma once

// The "Experiments" tab of the "NMR" page: automatic saving, the data folder, loading an
// experiment, the carrier frequency and the job queue.

#include <QWidget>

#include "acquisition/job_queue.h"
#include "app/nmr_models.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace znmr::app {

class ExperimentsTab : public QWidget {
    Q_OBJECT
public:
    explicit ExperimentsTab(NmrModels models, QWidget* parent = nullptr);

    void render();
    void setDataFolder(const QString& folder);
    // The queue of the tab; its "Add job" asks for a file through the dialog.
    void setJobQueue(acquisition::JobQueuePanel* jobs) { jobs_ = jobs; }
    // carrierFrequencyEdit (MHz, as typed).
    QString carrierFrequencyText() const;
    void setCarrierFrequencyText(const QString& text);

signals:
    // A handler changed the models: the whole page renders again.
    void changed();
    // "Path": the window asks for the data folder.
    void pathRequested();
    // "Load Experiment": the window asks for an experiment file and applies it.
    void loadExperimentRequested();

private:
    NmrModels m_;
    QCheckBox* autoSave_ = nullptr;
    QCheckBox* subDirectory_ = nullptr;
    QCheckBox* asciSave_ = nullptr;
    QPushButton* setPathButton_ = nullptr;
    QPushButton* loadExpButton_ = nullptr;
    QLineEdit* dataFolder_ = nullptr;
    QLineEdit* carrierFrequency_ = nullptr;
    QListWidget* jobList_ = nullptr;
    QSpinBox* jobInterval_ = nullptr;
    QPushButton* runJobButton_ = nullptr;
    QPushButton* clearJobButton_ = nullptr;
    acquisition::JobQueuePanel* jobs_ = nullptr;
    bool rendering_ = false;
};

} // namespace znmr::app
