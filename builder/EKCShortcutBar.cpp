// The module window's shortcut bar: a button per command of the active window.

#include "EKCShortcutBar.h"

#include "EKCModuleLogic.h"
#include "EKCWidgetGuards.h"

#include "EKBActions.h"
#include "EKCForm.h"
#include "EKCWidgetProperties.h"
#include "EKQtPlainText.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QToolButton>

namespace {

constexpr int kBarHeight = 24;
constexpr int kControlHeight = 18;
// A control is as wide as its text and this much more.
constexpr int kTextMargin = 10;

} // namespace

void TEKCShortcutBar::Create(QBoxLayout &layout)
{
    // A second call keeps the existing bar and adds nothing.
    if (FFrame)
        return;
    FFrame = new QFrame(layout.parentWidget());
    FFrame->setObjectName("ShortcutBar");
    FFrame->setFrameShape(QFrame::StyledPanel);
    FFrame->setFrameShadow(QFrame::Raised);
    FFrame->setFixedHeight(kBarHeight);
    layout.addWidget(FFrame);
}

void TEKCShortcutBar::Update(TEKShiftState state, bool force, TEKCForm &module, TEKCForm *child)
{
    // The state is stored before the frame check, so without a frame later unforced calls with the
    // same modifiers also do nothing.
    if (!force && state == FState)
        return;
    FState = state;
    if (!FFrame)
        return;
    // Painting stays off while the old controls go and the new ones are built, so the bar is not
    // seen half rebuilt.
    TEKPaintSuspension suspended(FFrame);
    const QList<QWidget *> old = FFrame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (auto it = old.crbegin(); it != old.crend(); ++it)
        DiscardControl(*it);

    const QString label = QString::fromStdString(ShortcutStateLabel(state));
    QLabel *modifiers = nullptr;
    std::optional<int> labelWidth;
    // An empty label leaves labelWidth unset, so the placement reserves no room for it.
    if (!label.isEmpty()) {
        modifiers = NewPlainLabel(label, FFrame);
        modifiers->setObjectName("ShortcutLabel");
        // The label is measured with its own font, while the buttons are measured with the module
        // window's font.
        labelWidth = modifiers->fontMetrics().horizontalAdvance(label) + kTextMargin;
    }
    const std::vector<TEKShortcutButton> plan =
        PlanShortcutBar(module.Actions.get(), child ? child->Actions.get() : nullptr, state);
    const QFontMetrics metrics(module.font());
    std::vector<int> widths;
    widths.reserve(plan.size());
    for (const TEKShortcutButton &button : plan)
        widths.push_back(metrics.horizontalAdvance(QString::fromStdString(button.Caption)) +
                         kTextMargin);
    const TEKShortcutPlacement placement = PlaceShortcutControls(labelWidth, widths);

    if (modifiers) {
        // Relies on PlaceShortcutControls setting LabelLeft whenever a label width was given.
        modifiers->setGeometry(*placement.LabelLeft, 3, *labelWidth, kControlHeight);
        modifiers->show();
    }
    // Held as a QPointer, so a click after the target form is deleted does nothing.
    const QPointer<TEKCForm> target = child ? child : &module;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        auto *button = new QToolButton(FFrame);
        button->setText(QString::fromStdString(plan[i].Caption));
        button->setFocusPolicy(Qt::NoFocus);
        // The command id is stored on the button, and the button itself is what CommandClick
        // receives.
        button->setProperty(kCommandIdProperty, plan[i].CommandId);
        button->setGeometry(placement.ButtonLefts[i], 1, widths[i], kControlHeight);
        // With the button as context, the connection goes away with the button.
        QObject::connect(button, &QToolButton::clicked, button, [target, button] {
            if (target)
                target->CommandClick(button);
        });
        button->show();
    }
}
