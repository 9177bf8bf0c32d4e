#pragma once

// The timing diagram of the compiled program, drawn with the plot's painter canvas; a click on
// an event selects it and reports where it came from.

#include <QWidget>
#include <optional>

#include "plot/timing_diagram.h"
#include "plot/timing_drawing.h"

namespace znmr::app {

class TimingWidget : public QWidget {
    Q_OBJECT
public:
    explicit TimingWidget(QWidget* parent = nullptr);

    void setDiagram(plot::TimingDiagram diagram);
    const plot::TimingDiagram& diagram() const { return diagram_; }
    const std::optional<plot::TimingSource>& selected() const { return selected_; }
    // The layout at the widget's present size, as the last paint used it.
    plot::TimingLayout layout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click selected an event: its channel (1..3), listing line (from 0) and program line
    // (from 0; -1 for a line the compiler made).
    void eventClicked(int channel, int listingLine, int sourceLine);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    plot::TimingDiagram diagram_;
    plot::TimingColors colors_;
    std::optional<plot::TimingSource> selected_;
};

} // namespace znmr::app
