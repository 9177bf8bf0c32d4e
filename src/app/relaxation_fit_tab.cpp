/*
 * Reads a model, a range and delays from a form, has fitChosenRange fit the processed data, and
 * shows the outcome as text and as a plot. Nothing is computed until "Fit" is pressed, and each
 * press reads the form anew. The plot widget keeps the last series it was given and draws from
 * that.
 */
#include "app/relaxation_fit_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "plot/qt/painter_canvas.h"

namespace znmr::app {

RelaxationFitPlot::RelaxationFitPlot(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background before a paint, so the drawing has to cover the whole
    // widget, with an empty list of series too.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(160);
}

// Replaces what was shown; an empty list removes the curves. The update only schedules a paint.
void RelaxationFitPlot::show(std::vector<plot::FitPlotSeries> series) {
    series_ = std::move(series);
    update();
}

// The canvas takes the current size, so a resize redraws the kept series without a new fit.
void RelaxationFitPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    plot::PainterCanvas canvas(painter, width(), height());
    plot::drawRelaxationFits(series_, "intensity / M0", canvas);
}

RelaxationFitTab::RelaxationFitTab(const TFID_2D& processed, QWidget* parent)
    : QWidget(parent), processed_(processed) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    model_ = new QComboBox(this);
    model_->setObjectName("relaxFitModelComboBox");
    // The text shown is also the value: fit passes the chosen name on as it stands.
    for (const std::string& name : relaxationModelChoices())
        model_->addItem(QString::fromStdString(name));
    range_ = new QLineEdit(this);
    range_->setObjectName("relaxFitRangeEdit");
    // A placeholder is not content: a field left empty reaches the fit as an empty string.
    range_->setPlaceholderText("FROM:TO ppm");
    delays_ = new QLineEdit(this);
    delays_->setObjectName("relaxFitDelaysEdit");
    delays_->setPlaceholderText("the data's own");
    height_ = new QCheckBox("Height at the tallest point", this);
    height_->setObjectName("relaxFitHeightCheckBox");
    form->addRow("Model", model_);
    form->addRow("Range", range_);
    form->addRow("Delays (s)", delays_);
    form->addRow(height_);
    layout->addLayout(form);
    auto* fitButton = new QPushButton("Fit", this);
    fitButton->setObjectName("relaxFitButton");
    connect(fitButton, &QPushButton::clicked, this, [this] { fit(); });
    layout->addWidget(fitButton);
    result_ = new QLabel(this);
    result_->setObjectName("relaxFitResultLabel");
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(result_);
    plot_ = new RelaxationFitPlot(this);
    plot_->setObjectName("relaxFitPlot");
    layout->addWidget(plot_, 1);
}

void RelaxationFitTab::fit() {
    RelaxationFitTexts texts;
    texts.model = model_->currentText().toStdString();
    texts.range = range_->text().toStdString();
    texts.delays = delays_->text().toStdString();
    texts.height = height_->isChecked();
    const RelaxationFitOutcome outcome = fitChosenRange(processed_, texts);
    // The old curves go as well, so they do not stand beside a message that belongs to another
    // attempt.
    if (outcome.refusal) {
        result_->setText(QString::fromStdString(*outcome.refusal));
        plot_->show({});
        return;
    }
    QStringList lines;
    for (const std::string& line : outcome.lines)
        lines << QString::fromStdString(line);
    result_->setText(lines.join('\n'));
    plot_->show({outcome.series});
}

} // namespace znmr::app
