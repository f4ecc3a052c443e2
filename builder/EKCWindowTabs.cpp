// The module window's tab strip of its form windows.

#include "EKCWindowTabs.h"

#include "EKCWidgetGuards.h"

#include "EKPSetting.h"

#include <QBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kPanelHeight = 23;
constexpr int kCloseSize = 18;
constexpr int kCloseGlyph = 15;

// The close glyph of the tab panel: a dark cross on a transparent square.
QPixmap CloseGlyph()
{
    QPixmap glyph(kCloseGlyph, kCloseGlyph);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(64, 64, 64), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(4, 4), QPointF(11, 11));
    painter.drawLine(QPointF(11, 4), QPointF(4, 11));
    return glyph;
}

// The holder of the tab bar: the bar spans its width, the close button (when
// there is one) stands at its right end.
class TTabPanel : public QWidget
{
public:
    using QWidget::QWidget;
    QTabBar *Strip = nullptr;
    QToolButton *CloseButton = nullptr;

    void Arrange()
    {
        if (!CloseButton) {
            Strip->setGeometry(0, 0, width(), kPanelHeight);
            return;
        }
        Strip->setGeometry(0, 0, std::max(0, width() - 21), kPanelHeight);
        CloseButton->move(width() - 19, 2);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (Strip)
            Arrange();
    }
};

} // namespace

TEKCWindowTabs::TEKCWindowTabs(QBoxLayout &layout, QObject *parent)
    : QObject(parent), FLayout(layout)
{
}

void TEKCWindowTabs::Create()
{
    auto *panel = new TTabPanel(FLayout.parentWidget());
    panel->setObjectName("TabPanel");
    panel->setFixedHeight(kPanelHeight);
    // The close button comes first among the panel's children.
    if (SettingValues().ModuleWinMax) {
        FCloseButton = new QToolButton(panel);
        FCloseButton->setObjectName("TabClose");
        FCloseButton->setIcon(QIcon(CloseGlyph()));
        FCloseButton->setIconSize(QSize(kCloseGlyph, kCloseGlyph));
        FCloseButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
        FCloseButton->setFocusPolicy(Qt::NoFocus);
        FCloseButton->resize(kCloseSize, kCloseSize);
        connect(FCloseButton, &QToolButton::clicked, this, &TEKCWindowTabs::CloseClicked);
    }
    FStrip = new QTabBar(panel);
    FStrip->setObjectName("TabStrip");
    FStrip->setFocusPolicy(Qt::NoFocus);
    FStrip->setAttribute(Qt::WA_Hover);
    FStrip->setExpanding(false);
    FStrip->setDrawBase(true);
    FStrip->setUsesScrollButtons(true);
    FStrip->setElideMode(Qt::ElideNone);
    FStrip->setFixedHeight(kPanelHeight);
    connect(FStrip, &QTabBar::currentChanged, this, &TEKCWindowTabs::Picked);
    panel->Strip = FStrip;
    panel->CloseButton = FCloseButton;
    panel->Arrange();
    FPanel = panel;
    // Toolbars of the window stay above the panel: they live in the window's
    // own toolbar areas, outside the central widget that holds the panel.
    FLayout.insertWidget(0, panel);
    panel->show();
}

void TEKCWindowTabs::Destroy()
{
    QWidget *panel = FPanel;
    FPanel = nullptr;
    FStrip = nullptr;
    FCloseButton = nullptr;
    if (!panel)
        return;
    FLayout.removeWidget(panel);
    DiscardControl(panel);
}

void TEKCWindowTabs::Add(const std::string &caption)
{
    if (!FStrip)
        Create();
    // Setting the tab from here is no pick of the user's.
    const QSignalBlocker blocker(FStrip);
    FStrip->setCurrentIndex(FStrip->addTab(QString::fromStdString(caption)));
}

void TEKCWindowTabs::Remove(int index)
{
    if (FStrip) {
        const QSignalBlocker blocker(FStrip);
        if (index >= 0 && index < FStrip->count())
            FStrip->removeTab(index);
        if (FStrip->count() > 0)
            return;
    }
    Destroy();
}

void TEKCWindowTabs::Select(int index)
{
    if (!FStrip || index < 0 || index >= FStrip->count())
        return;
    const QSignalBlocker blocker(FStrip);
    FStrip->setCurrentIndex(index);
}

int TEKCWindowTabs::Current() const
{
    return FStrip ? FStrip->currentIndex() : -1;
}

int TEKCWindowTabs::Count() const
{
    return FStrip ? FStrip->count() : 0;
}
