#pragma once

// The style dialog without its widgets: the two plot styles, which of them the controls show,
// and the edits the controls make. Every edit takes effect at once; the dialog hands the
// changed style to the window, which copies it into its data set and redraws.

#include <string>

#include "plot/plot_style.h"

namespace znmr::app {

// The plot whose style is edited.
enum class StyleTarget { acquisition, processing };

// The colours the dialog has a panel for (the cursor colour is only kept in the settings file).
enum class StyleColor { background, real, imag, abs, polar, axis };

// The two fonts: the axis labels and the texts drawn on the canvas.
enum class StyleFont { axis, canvas };

// One font of a style, as the font dialog shows and returns it.
struct FontChoice {
    std::string name;
    TFontStyles style;
    std::int32_t size = 0;
    TColor color = 0;

    bool operator==(const FontChoice&) const = default;
};

class StyleModel {
public:
    // The ranges of the two width controls.
    static constexpr int minAxisWidth = 1;
    static constexpr int maxAxisWidth = 5;
    static constexpr int minPenWidth = 1;
    static constexpr int maxPenWidth = 10;

    StyleModel() = default;
    StyleModel(plot::PlotStyle acq, plot::PlotStyle proc);

    // The record the controls show; the acquisition plot's at first.
    StyleTarget target() const { return target_; }
    void select(StyleTarget target) { target_ = target; }

    const plot::PlotStyle& style() const { return style(target_); }
    const plot::PlotStyle& style(StyleTarget target) const;
    // Replaces a record as the window holds it (no edit: nothing is applied).
    void setStyle(StyleTarget target, const plot::PlotStyle& style);

    // The edits of the selected record.
    TColor color(StyleColor which) const;
    void setColor(StyleColor which, TColor color);
    FontChoice font(StyleFont which) const;
    void setFont(StyleFont which, const FontChoice& font);
    // Kept within the control's range.
    void setAxisWidth(int width);
    void setPenWidth(int width);
    void setAxisStyle(plot::AxisStyle axes);

    // The text of a font edit: name, " (", size and " pt)".
    std::string fontCaption(StyleFont which) const;

private:
    plot::PlotStyle& selected();

    StyleTarget target_ = StyleTarget::acquisition;
    plot::PlotStyle acq_ = plot::defaultAcqStyle();
    plot::PlotStyle proc_ = plot::defaultProcStyle();
};

} // namespace znmr::app
