#pragma once

// The "Style settings" dialog: colours, fonts and line widths of the acquisition plot and the
// processing plot. There is no OK or Cancel: every change made through it is handed to the
// window at once (`applied`), which copies the style into its data set and redraws; the dialog
// is closed with its window frame. The window creates it once and shows it modally from its two
// style buttons:
//
//     dialog->setStyle(StyleTarget::acquisition, acqStyle);
//     dialog->setStyle(StyleTarget::processing, procStyle);
//     dialog->select(StyleTarget::acquisition); // or processing, for the processing plot
//     dialog->exec();

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <optional>

#include "app/model/style_model.h"

class QComboBox;
class QFormLayout;
class QRadioButton;
class QSpinBox;

namespace znmr::app {

// A small coloured panel; clicking it opens the colour dialog.
class ColorPanel : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorPanel(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// A read-only edit that shows a font in its own face and colours; clicking it (or Return or
// Space while it has the focus) opens the font dialog.
class FontEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FontEdit(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class StyleDialog : public QDialog {
    Q_OBJECT
public:
    // The colour dialog: opens with `initial`, gives the chosen colour or nothing when cancelled.
    using ColorChooser =
        std::function<std::optional<QColor>(QWidget* parent, const QColor& initial)>;
    // The font dialog (name, style, size and colour): likewise.
    using FontChooser =
        std::function<std::optional<FontChoice>(QWidget* parent, const FontChoice& initial)>;

    explicit StyleDialog(QWidget* parent = nullptr);

    // The record of the checked radio button, and either record.
    plot::PlotStyle style() const;
    plot::PlotStyle style(StyleTarget target) const;
    // Loads a record as the window holds it; nothing is applied.
    void setStyle(const plot::PlotStyle& style); // the record of the checked radio button
    void setStyle(StyleTarget target, const plot::PlotStyle& style);

    StyleTarget target() const { return model_.target(); }
    // Checks "Acquisition" or "Process" and shows that record.
    void select(StyleTarget target);

    // Replaces the colour or font dialog (tests answer in their place); empty restores the
    // standard one.
    void setColorChooser(ColorChooser chooser);
    void setFontChooser(FontChooser chooser);

    // The standard dialogs.
    static std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial);
    static std::optional<FontChoice> chooseFont(QWidget* parent, const FontChoice& initial);

signals:
    // A record was changed through the controls: the window copies it into the data set of
    // that plot and redraws it.
    void applied(znmr::app::StyleTarget target, const znmr::plot::PlotStyle& style);

private:
    void render();
    void editColor(StyleColor which, ColorPanel* panel);
    void editFont(StyleFont which);
    void apply();
    ColorPanel* addColorRow(QFormLayout* form, const char* objectName, const char* caption,
                            StyleColor which);
    FontEdit* addFontRow(QFormLayout* form, const char* objectName, const char* caption,
                         StyleFont which);
    void renderFontEdit(FontEdit* edit, StyleFont which);

    StyleModel model_;
    ColorChooser chooseColor_;
    FontChooser chooseFont_;

    QRadioButton* acqRadioButton_ = nullptr;
    QRadioButton* procRadioButton_ = nullptr;
    ColorPanel* backgroundColorPanel_ = nullptr;
    ColorPanel* realColorPanel_ = nullptr;
    ColorPanel* imagColorPanel_ = nullptr;
    ColorPanel* absColorPanel_ = nullptr;
    ColorPanel* polarPlotColorPanel_ = nullptr;
    ColorPanel* axisColorPanel_ = nullptr;
    FontEdit* axisFontEdit_ = nullptr;
    FontEdit* canvasFontEdit_ = nullptr;
    QSpinBox* axisWidthEdit_ = nullptr;
    QSpinBox* penWidthEdit_ = nullptr;
    QComboBox* axisStyleCombo_ = nullptr; // classic, modern, modern with the intensity scale
};

} // namespace znmr::app
