/*
 * Lists the variables of the pulse program and lets one of them be edited below the list.
 * Selecting a row, typing, choosing a unit and applying all go to the variables model, and each is
 * followed by changed(). render() then rebuilds the view from the model's rows, selection, edit
 * text and unit. The run's controls can lock the list, the edit and the unit on top of what the
 * variables model allows.
 */
#include "app/nmr_variables_tab.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/nmr_widget_helpers.h"

namespace znmr::app {

VariablesTab::VariablesTab(NmrModels models, QWidget* parent) : QWidget(parent), m_(models) {
    auto* layout = new QVBoxLayout(this);
    variableList_ = named(new QTreeWidget, "VariableListView");
    variableList_->setColumnCount(3);
    variableList_->setHeaderLabels({"Variable", "Caption", "Value"});
    variableList_->setRootIsDecorated(false);
    variableList_->setAlternatingRowColors(true);
    for (int c = 0; c < 3; ++c)
        variableList_->setColumnWidth(c, 100);
    // The caption takes the width the tab has, so that it is read whole; names and values
    // keep the width they need.
    QHeaderView* header = variableList_->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    variableLabel_ = named(new QLabel("Edit Variable"), "Label1");
    variableEdit_ = named(new QLineEdit, "VariableEdit");
    variableEdit_->installEventFilter(this);
    timeUnit_ = named(new QComboBox, "timeUnitComboBox");
    // The entries must stay in the order of TUnitOfTime, because the index is cast to that type
    // and back: choosing "u" sends the value 1 to the model.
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
        // render() changes the list too, and those selection changes are not the operator's.
        if (rendering_)
            return;
        const auto* item = variableList_->currentItem();
        // Rows are known to the model by their position in the list, with -1 for no row. This
        // holds because render() keeps one top-level item per model row, in the same order.
        m_.variables.selectItem(
            item ? variableList_->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1);
        if (item)
            emit variablesPageRequested();
        emit changed();
    });
    connect(variableEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_.variables.editChanged(t.toStdString());
        emit changed();
    });
    // activated is emitted for the operator's choice but not for setCurrentIndex(), so render()
    // can set the unit without coming back here.
    connect(timeUnit_, &QComboBox::activated, this, [this](int i) {
        m_.variables.unitChanged(static_cast<TUnitOfTime>(i));
        emit changed();
    });
    connect(applyButton_, &QPushButton::clicked, this, [this] {
        m_.variables.applyButtonClick();
        emit changed();
    });
}

// Takes only code 13 typed in the variable edit, hands it to the model and ends the event there.
// Every other key goes on to the edit, whose textEdited signal reports the new text.
bool VariablesTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const char c = keyChar(static_cast<QKeyEvent*>(event));
    if (watched == variableEdit_ && c == 13) {
        m_.variables.editKeyPress(c);
        emit changed();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VariablesTab::render() {
    // clear() and setCurrentItem() below can raise itemSelectionChanged. Without this flag the
    // handler would select in the model again and emit changed(), which leads back into render().
    // It must be reset on every way out, so an early return would need to clear it.
    rendering_ = true;
    const acquisition::RunControls& c = m_.run.controls();
    const auto& rows = m_.variables.rows();
    // Items are made anew only when the number of rows changes; otherwise their texts are
    // overwritten in place, which keeps the scroll position and the current row. Going from 5 rows
    // to 6 rebuilds the list, while a new value in one of 5 does not.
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
    // The index is checked against the list because the model may have no selection, and
    // topLevelItem() gives null for an index out of range.
    if (selected >= 0 && selected < variableList_->topLevelItemCount())
        variableList_->setCurrentItem(variableList_->topLevelItem(selected));
    variableList_->setEnabled(c.variableListEnabled);
    variableLabel_->setText(q(m_.variables.labelText().empty() ? std::string("Edit Variable")
                                                               : m_.variables.labelText()));
    // While the operator types, the model's text normally equals the edit's; skipping the write
    // then keeps the cursor in place.
    if (variableEdit_->text().toStdString() != m_.variables.editText())
        variableEdit_->setText(q(m_.variables.editText()));
    // Both must agree: the run's controls and the variables model can each lock the edit.
    variableEdit_->setEnabled(c.variableEditEnabled && m_.variables.editEnabled());
    timeUnit_->setVisible(m_.variables.unitVisible() && selected >= 0);
    timeUnit_->setEnabled(c.timeUnitEnabled && m_.variables.editEnabled());
    // noUnit has no entry in the box, so the index stays where it was and is not set from a value
    // outside the list.
    if (m_.variables.unit() != TUnitOfTime::noUnit)
        timeUnit_->setCurrentIndex(static_cast<int>(m_.variables.unit()));
    applyButton_->setEnabled(m_.variables.applyEnabled());
    rendering_ = false;
}

} // namespace znmr::app
