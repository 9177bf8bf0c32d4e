/*
 * Builds the page's controls and copies the editor model's state into them. A user action changes
 * the model first, and render() then rewrites the channel list, the listing and the buttons from
 * it. The timing diagram is rebuilt only when programChanged_ is set, which a compile or lines
 * sent to the pulser do. render() itself moves the list's current row, so rendering_ keeps that
 * signal from starting another render.
 */
#include "app/compiled_page.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>

#include "app/code_editor.h"
#include "app/editor_page.h"
#include "app/timing_widget.h"
#include "app/widget_helpers.h"
#include "plot/program_timing.h"

namespace znmr::app {

CompiledPage::CompiledPage(EditorPage& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), model_(editor.model()) {
    // The controls are created without a parent; the layouts and the splitter give them one, and
    // with it their owner.
    channelList_ = new QListWidget;
    channelList_->setObjectName("CHListView");
    channelList_->setMaximumWidth(120);
    listing_ = new QPlainTextEdit;
    listing_->setObjectName("compiledPPGMemo");
    listing_->setReadOnly(true);
    listing_->setLineWrapMode(QPlainTextEdit::NoWrap);
    listing_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    exportButton_ = new QPushButton("Export to File");
    exportButton_->setObjectName("compiledPPGExportButton");
    transferButton_ = new QPushButton("TRANSFER");
    transferButton_->setObjectName("transferButton");

    timing_ = new TimingWidget;

    auto* listsPane = new QWidget;
    auto* lists = new QHBoxLayout(listsPane);
    lists->setContentsMargins(0, 0, 0, 0);
    lists->addWidget(channelList_);
    lists->addWidget(listing_, 1);
    splitter_ = named(new QSplitter(Qt::Vertical), "compiledPPGSplitter");
    splitter_->addWidget(listsPane);
    auto* timingScroll = named(new QScrollArea, "timingDiagramScroll");
    timingScroll->setWidget(timing_);
    // The diagram follows the width of the scroll area, so it needs to scroll vertically only.
    timingScroll->setWidgetResizable(true);
    timingScroll->setFrameShape(QFrame::NoFrame);
    timingScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    splitter_->addWidget(timingScroll);
    splitter_->setChildrenCollapsible(false);
    // The listing keeps a little more than half the height: it is what is read line by line.
    splitter_->setStretchFactor(0, 5);
    splitter_->setStretchFactor(1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(exportButton_);
    buttons->addStretch(1);
    buttons->addWidget(transferButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter_, 1);
    layout->addLayout(buttons);

    connect(channelList_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Filling the list in render() moves the current row too; without this test that would
        // select a channel nobody clicked and enter render() again.
        if (rendering_)
            return;
        model_.selectChannel(row);
        render();
    });
    connect(exportButton_, &QPushButton::clicked, this, [this] {
        model_.exportListing();
        render();
    });
    connect(transferButton_, &QPushButton::clicked, this, [this] { emit transferRequested(); });
    connect(timing_, &TimingWidget::eventClicked, this, &CompiledPage::showTimingEvent);
    connect(&editor, &EditorPage::compiled, this, [this] {
        // Set before render(), which reads the flag in rebuildTiming().
        programChanged_ = true;
        render();
    });
    // programChanged_ starts as true, so a program already compiled when the page is built gets
    // its diagram here.
    render();
}

void CompiledPage::showEvent(QShowEvent* event) {
    // Only this button is refreshed on showing; the listing and the diagram are not redrawn.
    transferButton_->setEnabled(model_.transferEnabled());
    QWidget::showEvent(event);
}

void CompiledPage::setTransferEnabled(bool on) {
    // The state goes through the model, since render() sets the button from there and would undo a
    // direct change.
    model_.setTransferEnabled(on);
    render();
}

void CompiledPage::render() {
    rendering_ = true;
    showItems(channelList_, model_.channelItems());
    // The row is set after the items, because it can only point at an item that exists.
    channelList_->setCurrentRow(model_.selectedChannel());

    showLines(listing_, model_.listingLines());
    QPalette p = listing_->palette();
    const std::uint32_t rgb = model_.listingColor();
    // The OR fills the top byte with full opacity: 0x0000FF00 becomes 0xFF00FF00, an opaque green.
    p.setColor(QPalette::Text, QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rgb)));
    listing_->setPalette(p);

    transferButton_->setEnabled(model_.transferEnabled());
    exportButton_->setEnabled(model_.exportEnabled());
    rebuildTiming();
    rendering_ = false;
}

void CompiledPage::rebuildTiming() {
    // A failed compile leaves the previous listing on the page, and so its diagram.
    const TnmrPPG* ppg = model_.ppg();
    // Returning here leaves the flag set, so the diagram is still rebuilt by a later render() once
    // a compiled program is there.
    if (!programChanged_ || ppg == nullptr || !ppg->compiled)
        return;
    programChanged_ = false;
    timing_->setDiagram(plot::programTimingDiagram(*ppg, model_.heldListings()));
}

void CompiledPage::takeSentLines(const std::vector<std::string>& lines) {
    // An update of AL or DW sends no listing line and still moves the acquisition window.
    model_.takeSentLines(lines);
    // The model has taken the lines by now; the diagram is drawn from its held listings, so the
    // order matters.
    programChanged_ = true;
    render();
}

void CompiledPage::showTimingEvent(int channel, int listingLine, int sourceLine) {
    // The diagram counts channels from 1 and the model from 0, so channel 2 selects row 1.
    model_.selectChannel(channel - 1);
    // Must come before the block lookup, so that the listing already holds the clicked channel's
    // text.
    render();
    const QTextBlock block = listing_->document()->findBlockByNumber(listingLine);
    // A line beyond the listing selects nothing here, but the program line below is still
    // selected.
    if (block.isValid()) {
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        listing_->setTextCursor(cursor);
        listing_->centerCursor();
    }
    if (sourceLine >= 0)
        editor_.editor()->selectLine(sourceLine + 1);
}

} // namespace znmr::app
