#include "app/compiled_page.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/editor_page.h"

namespace znmr::app {

namespace {

QStringList toQStringList(const std::vector<std::string>& lines) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& l : lines)
        out << QString::fromStdString(l);
    return out;
}

} // namespace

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
    const QStringList items = toQStringList(model_.channelItems());
    bool same = channelList_->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = channelList_->item(i)->text() == items[i];
    if (!same) {
        channelList_->clear();
        channelList_->addItems(items);
    }
    channelList_->setCurrentRow(model_.selectedChannel());

    const QString text = toQStringList(model_.listingLines()).join('\n');
    if (listing_->toPlainText() != text)
        listing_->setPlainText(text);
    QPalette p = listing_->palette();
    const std::uint32_t rgb = model_.listingColor();
    p.setColor(QPalette::Text, QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rgb)));
    listing_->setPalette(p);

    transferButton_->setEnabled(model_.transferEnabled());
    exportButton_->setEnabled(model_.exportEnabled());
    rendering_ = false;
}

} // namespace znmr::app
