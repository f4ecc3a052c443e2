// A form window's bounds and grid columns kept in the user profile.

#include "EKCFormLayout.h"

#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCDBGrid.h"
#include "EKCForm.h"
#include "EKCFormHooks.h"
#include "EKCLayoutProfile.h"
#include "EKPSetting.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QStyle>

namespace {

// While "modulewinmax" is on, MDI children keep no bounds of their own.
bool BoundsKept(const TEKCForm &form)
{
    return FormProfileStore() && form.FormDesc &&
           !(SettingValues().ModuleWinMax && form.IsMdiChild());
}

// The window whose bounds are kept: the sub-window of an MDI child (its frame
// is part of it), else the form itself.
QWidget *BoundsFrame(const TEKCForm &form)
{
    if (form.IsMdiChild())
        return form.SubWindow();
    return const_cast<TEKCForm *>(&form);
}

bool IsNormal(const QWidget &frame)
{
    return !(frame.windowState() &
             (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

// The bounds a window returns to from maximised: followed while it is
// neither maximised nor minimised, and set when it is restored.
class TNormalBounds : public QObject
{
public:
    explicit TNormalBounds(QWidget &frame) : QObject(&frame), FFrame(&frame)
    {
        frame.installEventFilter(this);
        if (IsNormal(frame))
            Record();
    }

    void Set(const TEKFormBounds &bounds) { FBounds = bounds; }
    const TEKFormBounds &Bounds() const { return FBounds; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == FFrame &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize) && IsNormal(*FFrame))
            Record();
        return false;
    }

private:
    void Record() { FBounds = {FFrame->x(), FFrame->y(), FFrame->width(), FFrame->height()}; }

    QPointer<QWidget> FFrame;
    TEKFormBounds FBounds;
};

// The class has no meta-object of its own: findChild would take any child.
TNormalBounds *KeptNormalBounds(const QWidget &frame)
{
    for (QObject *child : frame.children())
        if (auto *kept = dynamic_cast<TNormalBounds *>(child))
            return kept;
    return nullptr;
}

TNormalBounds &NormalBoundsOf(QWidget &frame)
{
    if (TNormalBounds *kept = KeptNormalBounds(frame))
        return *kept;
    return *new TNormalBounds(frame);
}

TEKFormBounds BoundsOf(const QRect &rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// Where the window may be: for a form window the module window's area (its
// viewport; before that is laid out, the module window's size bounds it),
// for a window of its own the available part of the screen its saved bounds
// are on, or of its own screen.
TEKFormBounds AvailableArea(const TEKCForm &form, const QWidget &frame, const TEKFormBounds &saved)
{
    if (form.IsMdiChild()) {
        const QMdiArea *area = form.SubWindow() ? form.SubWindow()->mdiArea() : nullptr;
        if (!area)
            return {};
        if (area->viewport()->isVisible())
            return BoundsOf(QRect(QPoint(0, 0), area->viewport()->size()));
        return BoundsOf(QRect(QPoint(0, 0), area->window()->size()));
    }
    const QPoint corner(saved.Left, saved.Top);
    const QScreen *screen = QGuiApplication::screenAt(corner);
    if (!screen)
        screen = frame.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? BoundsOf(screen->availableGeometry()) : TEKFormBounds{};
}

// The frame around a window of its own: as the window manager made it once
// the window is shown, else the style's title bar and border as an estimate.
TEKFrameMargins FrameMargins(const TEKCForm &form, const QWidget &frame)
{
    if (form.IsMdiChild())
        return {};
    const QRect outer = frame.frameGeometry();
    const QRect inner = frame.geometry();
    if (frame.isVisible() && outer != inner)
        return {inner.left() - outer.left(), inner.top() - outer.top(),
                outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    const QStyle *style = frame.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &frame);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &frame);
    return {border, title + border, border, border};
}

} // namespace

void LoadFormBounds(TEKCForm &form)
{
    if (!BoundsKept(form))
        return;
    QWidget *frame = BoundsFrame(form);
    if (!frame)
        return;
    // Followed from now on, also when nothing is restored.
    TNormalBounds &normal = NormalBoundsOf(*frame);
    const std::string value = FormProfileStore()->GetValue(
        ekpiFormCoor, BoundsProfileName(form.FormDesc->FormId, form.FormDesc->EntityId));
    TEKFormBounds bounds;
    if (value.empty() || !ParseBounds(value, bounds))
        return;
    const TEKFormBounds placed =
        FitBounds(bounds, AvailableArea(form, *frame, bounds), FrameMargins(form, *frame),
                  frame->width(), frame->height());
    frame->move(placed.Left, placed.Top);
    frame->resize(placed.Width, placed.Height);
    // What the window keeps after its minimum and maximum size had their say.
    normal.Set({frame->x(), frame->y(), frame->width(), frame->height()});
    // A form window is maximised when it is activated anyway.
    if (placed.Maximised && !form.IsMdiChild())
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
}

void SaveFormBounds(const TEKCForm &form)
{
    if (!BoundsKept(form))
        return;
    QWidget *frame = BoundsFrame(form);
    if (!frame)
        return;
    // The frame's position and the client's size: what a window manager
    // leaves as it is when the window is placed again.
    TEKFormBounds bounds{frame->x(), frame->y(), frame->width(), frame->height()};
    if (!IsNormal(*frame)) {
        if (const TNormalBounds *kept = KeptNormalBounds(*frame))
            bounds = kept->Bounds();
        bounds.Maximised = !form.IsMdiChild() && (frame->windowState() & Qt::WindowMaximized);
    }
    FormProfileStore()->SetValue(ekpiFormCoor,
                                 BoundsProfileName(form.FormDesc->FormId, form.FormDesc->EntityId),
                                 FormatBounds(bounds));
}

void LoadGridLayout(const TEKCForm &form, TEKCDBGrid &grid, std::int32_t dataGroupId)
{
    const TEKBProfileManager *store = FormProfileStore();
    if (!store || !form.FormDesc)
        return;
    const std::string value = store->GetValue(
        ekpiGridColumns,
        GridColumnsProfileName(form.FormDesc->FormId, form.FormDesc->EntityId, dataGroupId));
    for (const TEKSavedGridColumn &column : ParseGridColumns(value))
        grid.Columns().push_back({FieldIdToName(column.FieldId),
                                  "col " + QString::number(column.FieldId), column.Width});
}

void SaveGridLayout(const TEKCForm &form, TEKCDBGrid &grid, std::int32_t dataGroupId)
{
    TEKBProfileManager *store = FormProfileStore();
    if (!store || !form.FormDesc)
        return;
    grid.ReadColumnLayout();
    std::vector<TEKSavedGridColumn> columns;
    for (const TEKCGridColumn &column : grid.Columns())
        // A column that shows no field's data is not kept.
        if (const std::optional<std::int32_t> id = GridColumnFieldId(column.FieldName))
            columns.push_back({*id, column.Width});
    store->SetValue(
        ekpiGridColumns,
        GridColumnsProfileName(form.FormDesc->FormId, form.FormDesc->EntityId, dataGroupId),
        FormatGridColumns(columns));
}
