#include "app/compiled_page.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/editor_page.h"
#include "app/widget_helpers.h"

namespace znmr::app {

CompiledPage::CompiledPage(EditorPage& editor, QWidget* parent)
    : QWidget(parent), model_(editor.model()) {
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

    auto* lists = new QHBoxLayout;
    lists->addWidget(channelList_);
    lists->addWidget(listing_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(exportButton_);
    buttons->addStretch(1);
    buttons->addWidget(transferButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);

    connect(channelList_, &QListWidget::currentRowChanged, this, [this](int row) {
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
    connect(&editor, &EditorPage::compiled, this, [this] { render(); });
    render();
}

void CompiledPage::setTransferEnabled(bool on) {
    model_.setTransferEnabled(on);
    render();
}

void CompiledPage::render() {
    rendering_ = true;
    showItems(channelList_, model_.channelItems());
    channelList_->setCurrentRow(model_.selectedChannel());

    showLines(listing_, model_.listingLines());
    QPalette p = listing_->palette();
    const std::uint32_t rgb = model_.listingColor();
    p.setColor(QPalette::Text, QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rgb)));
    listing_->setPalette(p);

    transferButton_->setEnabled(model_.transferEnabled());
    exportButton_->setEnabled(model_.exportEnabled());
    rendering_ = false;
}

} // namespace znmr::app
