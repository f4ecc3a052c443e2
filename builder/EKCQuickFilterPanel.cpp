// Building the quick filter panel of a browse form window.

#include "EKCQuickFilterPanel.h"

#include "EKBDefCodelist.h"
#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCEdits.h"
#include "EKCForm.h"
#include "EKCLog.h"
#include "EKCQuickFilterLogic.h"
#include "EKCSelFromList.h"
#include "EKCWidgetProperties.h"
#include "EKPCall.h"
#include "EKQtDatePicker.h"
#include "EKQtPlainText.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr int EditorHeight = 21;
constexpr int ButtonHeight = 20;
constexpr int ButtonWidth = 75;
constexpr int ChoiceLeft = 10;
// Where the first label starts, unless the column choice button reaches
// further.
constexpr int FirstLabelLeft = 30;

// The column choice button's mark and what it does, for the tooltip and the
// screen reader.
const char *const ChoiceMark = "\u2026";
const char *const ChoiceName = "Choose filter columns";
const char *const FilterActiveName = "Active filter";

QString Text(const std::string &text)
{
    return QString::fromStdString(text);
}

// The panel shows what is made after the window was shown, too.
template <typename T> T *Shown(T *widget)
{
    widget->show();
    return widget;
}

QPushButton *Button(const QString &caption, QWidget &panel, int x, int width,
                    void (TEKCForm::*handler)(QObject *), TEKCForm &form)
{
    auto *button = Shown(new QPushButton(caption, &panel));
    button->setGeometry(x, 3, width, ButtonHeight);
    TEKCForm *window = &form;
    QObject::connect(button, &QPushButton::clicked, window,
                     [window, button, handler] { (window->*handler)(button); });
    return button;
}

// The columns and the choice, once per window.
void ReadColumnChoice(TEKCForm &form, const TEKBFormDesc &desc, const TEKFormDataGroup *group)
{
    form.QuickFilterColumns = std::make_unique<TEKIntCollection>();
    if (const TEKBProfileManager *store = FormProfileStore()) {
        const std::string name = QuickFilterProfileName(desc.FormId, desc.EntityId);
        const std::string saved = store->GetValue(ekpiQuickFilter, name);
        if (!ReadQuickFilterColumns(saved, *form.QuickFilterColumns))
            WriteLog(8, "BuildQuickFilterPanel",
                     "the profile value \"" + name + "\" is not a list of field ids: " + saved);
    }
    auto choice = std::make_shared<TEKCSelectionList>();
    for (int i = 0; group && i < group->Count(); ++i)
        if (const TEKFormDataGrItem *field = group->Items(i); field->QuickFilter)
            choice->AddItem(field->FieldId, field->Caption);
    form.ColumnChoice = choice.get();
    form.ColumnChoiceRef = std::move(choice);
}

// The width that shows the plan's count of digits whole in the editor's
// font, with the frame and any drop-down button the style draws around it.
int EditorWidth(const QWidget &editor, const TEKQuickFilterEditorPlan &plan)
{
    const QString digits(plan.Chars, QLatin1Char('0'));
    int width = 0;
    if (const auto *combo = qobject_cast<const QComboBox *>(&editor)) {
        const QFontMetrics metrics(combo->font());
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        width = combo->style()
                    ->sizeFromContents(QStyle::CT_ComboBox, &option,
                                       QSize(metrics.horizontalAdvance(digits), metrics.height()),
                                       combo)
                    .width();
    } else {
        width = FittingEditWidth(static_cast<const QLineEdit &>(editor), digits);
    }
    return std::max(width, plan.MinWidth);
}

// Enter in a filter editor applies the filter as "apply" does. The key is
// taken as a shortcut of the editor, so that the window and its module
// window never see it as a key of theirs; a window shortcut on the same key
// makes it ambiguous, and the editor's then still applies.
void ApplyOnEnter(QWidget &editor, TEKCForm &form)
{
    TEKCForm *window = &form;
    QWidget *sender = &editor;
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *enter = new QShortcut(key, &editor);
        enter->setContext(Qt::WidgetShortcut);
        enter->setAutoRepeat(false);
        const auto apply = [window, sender] { window->ApplyQuickFilter(sender); };
        QObject::connect(enter, &QShortcut::activated, window, apply);
        QObject::connect(enter, &QShortcut::activatedAmbiguously, window, apply);
    }
}

// The column choice button: a mark wide enough to read, named for the
// screen reader.
void AddColumnChoiceButton(QWidget &panel, TEKCForm &form)
{
    const QString mark = QString::fromUtf8(ChoiceMark);
    QPushButton *choose =
        Button(mark, panel, ChoiceLeft, 10, &TEKCForm::SelectQuickFilterColumns, form);
    const int margin = choose->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, choose);
    const int width = QFontMetrics(choose->font()).horizontalAdvance(mark) + 2 * margin;
    choose->setGeometry(ChoiceLeft, 3, std::max(width, 20), ButtonHeight);
    choose->setProperty(kColumnChoiceProperty, true);
    choose->setAccessibleName(ChoiceName);
    choose->setToolTip(ChoiceName);
}

} // namespace

void BuildQuickFilterPanel(std::int32_t moduleId, TEKCForm &form, QWidget &panel,
                           const TEKBFormDesc &desc)
{
    if (panel.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty())
        AddColumnChoiceButton(panel, form);
    const TEKFormDataGroup *group = desc.DataGroup();
    if (!form.ColumnChoice || !form.QuickFilterColumns)
        ReadColumnChoice(form, desc, group);
    // The labels show in the panel's font, the window's unless set apart.
    const QFontMetrics metrics(panel.font());
    int x = FirstLabelLeft;
    for (const QObject *child : panel.children())
        if (child->property(kColumnChoiceProperty).toBool())
            x = std::max(x, qobject_cast<const QWidget *>(child)->geometry().right() + 11);
    const TEKIntCollection &columns = *form.QuickFilterColumns;
    for (int i = 0; i < columns.Count(); ++i) {
        const TEKFormDataGrItem *field =
            group ? group->GetItemByFieldId(columns.Items(i)->Value) : nullptr;
        if (!field)
            continue;
        auto *label = Shown(NewPlainLabel(Text(field->Caption), &panel));
        label->move(x, 6);
        label->adjustSize();
        x += metrics.horizontalAdvance(Text(field->Caption)) + 8;
        const TEKQuickFilterEditorPlan plan = PlanQuickFilterEditor(field->DataType);
        QWidget *editor = nullptr;
        // A code list that cannot be loaded leaves the gap of its combo.
        int width = 0;
        if (plan.Editor == TEKQuickFilterEditor::LineEdit) {
            editor = new QLineEdit(&panel);
            width = EditorWidth(*editor, plan);
        } else if (plan.Editor == TEKQuickFilterEditor::CodeListCombo) {
            auto combo = std::make_unique<TEKCCodeListCombo>(&panel);
            combo->setEditable(false);
            width = EditorWidth(*combo, plan);
            const std::unique_ptr<TEKDefCodeList> list =
                GetCodeListDef(moduleId, field->CodeId, field->CodeFilter);
            if (list) {
                combo->setMaxVisibleItems(30);
                combo->AddEntry(QString(), -1);
                for (int c = 0; c < list->Count(); ++c)
                    combo->AddEntry(Text(list->Items().Items(c)->Text),
                                    list->Items().Items(c)->Code);
                editor = combo.release();
            }
        }
        if (editor) {
            editor->setGeometry(x, 3, width, EditorHeight);
            editor->setProperty(kFilterFieldIdProperty, field->FieldId);
            editor->setAccessibleName(Text(field->Caption));
            label->setBuddy(editor);
            ApplyOnEnter(*editor, form);
            Shown(editor);
        }
        if (plan.Editor != TEKQuickFilterEditor::None)
            x += width + plan.Gap;
    }
    if (columns.Count() == 0)
        return;
    Button("apply", panel, x, ButtonWidth, &TEKCForm::ApplyQuickFilter, form);
    Button("clear", panel, x + 80, ButtonWidth, &TEKCForm::ClearQuickFilter, form);
    // Shown by the window while a filter is active.
    QLabel *state = NewPlainLabel(QString(), &panel);
    state->move(x + 165, 6);
    state->setProperty(kFilterStateProperty, true);
    QFont bold = state->font();
    bold.setBold(true);
    state->setFont(bold);
    state->setAccessibleName(FilterActiveName);
    state->hide();
}
