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
#include "EKQtPlainText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>

namespace {

constexpr int EditorHeight = 21;
constexpr int ButtonHeight = 20;
constexpr int ButtonWidth = 75;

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

} // namespace

void BuildQuickFilterPanel(std::int32_t moduleId, TEKCForm &form, QWidget &panel,
                           const TEKBFormDesc &desc)
{
    if (panel.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty()) {
        QPushButton *choose =
            Button(QString(), panel, 10, 10, &TEKCForm::SelectQuickFilterColumns, form);
        choose->setGeometry(10, 3, 10, ButtonHeight);
        choose->setProperty(kColumnChoiceProperty, true);
        choose->setAccessibleName("Choose the filter columns");
        choose->setToolTip("Choose the filter columns");
    }
    const TEKFormDataGroup *group = desc.DataGroup();
    if (!form.ColumnChoice || !form.QuickFilterColumns)
        ReadColumnChoice(form, desc, group);
    const QFontMetrics metrics(form.font());
    int x = 30;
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
        if (plan.Editor == TEKQuickFilterEditor::LineEdit) {
            editor = new QLineEdit(&panel);
        } else if (plan.Editor == TEKQuickFilterEditor::CodeListCombo) {
            const std::unique_ptr<TEKDefCodeList> list =
                GetCodeListDef(moduleId, field->CodeId, field->CodeFilter);
            if (list) {
                auto *combo = new TEKCCodeListCombo(&panel);
                combo->setEditable(false);
                combo->setMaxVisibleItems(30);
                combo->AddEntry(QString(), -1);
                for (int c = 0; c < list->Count(); ++c)
                    combo->AddEntry(Text(list->Items().Items(c)->Text),
                                    list->Items().Items(c)->Code);
                editor = combo;
            }
        }
        if (editor) {
            editor->setGeometry(x, 3, plan.Width, EditorHeight);
            editor->setProperty(kFilterFieldIdProperty, field->FieldId);
            editor->setAccessibleName(Text(field->Caption));
            label->setBuddy(editor);
            Shown(editor);
        }
        x += plan.Advance;
    }
    if (columns.Count() == 0)
        return;
    Button("apply", panel, x, ButtonWidth, &TEKCForm::ApplyQuickFilter, form);
    Button("clear", panel, x + 80, ButtonWidth, &TEKCForm::ClearQuickFilter, form);
}
