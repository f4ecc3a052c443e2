// The help window: the user guide, its topics and the keyword that finds them.

#include "EKCHelpWindow.h"

#include "EKCHelpLogic.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The guide ships with the client and is small; anything larger is not it.
constexpr qint64 kMaxGuideBytes = 4 * 1024 * 1024;

// A browser that loads nothing: the guide is text and holds no pictures, so a
// resource it names is never fetched, from a file or anywhere else. The
// answer is empty but not null: a null one would have the document read a
// local file of that name itself.
class TGuideBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int, const QUrl &) override { return QByteArray(""); }
};

} // namespace

TfmHelpWindow::TfmHelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("fmHelp"));
    setWindowTitle(QStringLiteral("WEK"));

    auto *browser = new TGuideBrowser(this);
    Browser = browser;
    Browser->setOpenLinks(false);
    Browser->setOpenExternalLinks(false);
    Browser->setAccessibleName(QStringLiteral("guide"));
    connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        const std::string link = url.toString().toStdString();
        if (IsGuideTopicLink(link))
            GoToTopic(link.substr(1));
    });

    edKeyword = new QLineEdit(this);
    edKeyword->setClearButtonEnabled(true);
    edKeyword->setAccessibleName(QStringLiteral("keyword"));
    auto *keywordLabel = new QLabel(QStringLiteral("&?"), this);
    keywordLabel->setBuddy(edKeyword);
    connect(edKeyword, &QLineEdit::textChanged, this, &TfmHelpWindow::FilterTopics);
    connect(edKeyword, &QLineEdit::returnPressed, this, &TfmHelpWindow::OpenFirstTopic);

    lbTopics = new QListWidget(this);
    lbTopics->setAccessibleName(QStringLiteral("topics"));
    connect(lbTopics, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        if (item)
            GoToTopic(item->data(Qt::UserRole).toString().toStdString());
    });

    auto *side = new QWidget(this);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto *keywordRow = new QHBoxLayout;
    keywordRow->addWidget(keywordLabel);
    keywordRow->addWidget(edKeyword);
    sideLayout->addLayout(keywordRow);
    sideLayout->addWidget(lbTopics);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(side);
    splitter->addWidget(Browser);
    splitter->setStretchFactor(1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);

    // Wide enough for a line of the guide beside its topics, never larger
    // than the screen.
    const QFontMetrics metrics(font());
    QSize size(metrics.averageCharWidth() * 110, metrics.height() * 40);
    if (const QScreen *display = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(display->availableGeometry().size() * 9 / 10);
    resize(size);
    splitter->setSizes({size.width() / 4, size.width() * 3 / 4});
}

bool TfmHelpWindow::ShowGuide(const std::string &file, const std::string &topic)
{
    if (file != FFile) {
        QFile guide(QString::fromStdString(file));
        if (!guide.open(QIODevice::ReadOnly) || guide.size() > kMaxGuideBytes)
            return false;
        // By the file's size: a read by the limit takes the limit's room.
        const QByteArray bytes = guide.read(guide.size());
        Browser->setHtml(QString::fromUtf8(bytes));
        FFile = file;
        const QString title = Browser->document()->metaInformation(QTextDocument::DocumentTitle);
        setWindowTitle(title.isEmpty() ? QStringLiteral("WEK") : title);
        ListTopics();
    }
    GoToTopic(topic);
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    return true;
}

void TfmHelpWindow::FocusKeyword()
{
    edKeyword->setFocus(Qt::OtherFocusReason);
    edKeyword->selectAll();
}

void TfmHelpWindow::ListTopics()
{
    lbTopics->clear();
    const QTextDocument *document = Browser->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The title (level 1) is the contents, not a topic.
        if (block.blockFormat().headingLevel() < 2)
            continue;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QStringList names = fragment.fragment().charFormat().anchorNames();
            if (names.isEmpty())
                continue;
            auto *item = new QListWidgetItem(block.text().trimmed(), lbTopics);
            item->setData(Qt::UserRole, names.front());
            break;
        }
    }
}

void TfmHelpWindow::GoToTopic(const std::string &topic)
{
    const QString name = QString::fromStdString(topic);
    bool known = false;
    for (int i = 0; i < lbTopics->count() && !known; ++i)
        known = lbTopics->item(i)->data(Qt::UserRole).toString() == name;
    FTopic = known ? topic : std::string();
    if (FTopic.empty())
        Browser->verticalScrollBar()->setValue(0);
    else
        Browser->scrollToAnchor(name);
}

void TfmHelpWindow::FilterTopics(const QString &keyword)
{
    const QString wanted = keyword.trimmed();
    for (int i = 0; i < lbTopics->count(); ++i) {
        QListWidgetItem *item = lbTopics->item(i);
        item->setHidden(!wanted.isEmpty() && !item->text().contains(wanted, Qt::CaseInsensitive));
    }
}

void TfmHelpWindow::OpenFirstTopic()
{
    for (int i = 0; i < lbTopics->count(); ++i) {
        QListWidgetItem *item = lbTopics->item(i);
        if (!item->isHidden()) {
            lbTopics->setCurrentItem(item);
            GoToTopic(item->data(Qt::UserRole).toString().toStdString());
            return;
        }
    }
}

void TfmHelpWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
