// Sorting a browse form by a column and filtering it with the quick filter.

#include "EKCSortFilter.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormData.h"
#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCActionLogic.h"
#include "EKCDBGrid.h"
#include "EKCFieldControls.h"
#include "EKCFieldFaults.h"
#include "EKCForm.h"
#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKCQuickFilterLogic.h"
#include "EKCWidgetProperties.h"
#include "EKPTransport.h"
#include "EKQtPlainText.h"
#include "EKXML.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

void TEKCSortFilter::ReloadRows(const char *title)
{
    TEKBErrorStack errors;
    FForm.LoadData(-1, true, errors, FForm.ModuleHost());
    if (errors.CurrentError() != 0)
        ShowUserError(title, errors.CurrentReport());
}

void TEKCSortFilter::GridTitleClick(const std::string &fieldName, const QPoint &screenPos)
{
    if (!FForm.CanStartCall() || !FForm.FormDesc)
        return;
    if (!IsSortClick(FMouseDown.x(), FMouseDown.y(), screenPos.x(), screenPos.y()))
        return;
    SortBy(fieldName);
}

void TEKCSortFilter::SortBy(const std::string &fieldName)
{
    if (!FForm.CanStartCall() || !FForm.FormDesc)
        return;
    const std::optional<std::int32_t> fieldId = SortFieldOf(fieldName);
    if (!fieldId)
        return;
    TEKFormData values;
    MakeSortValues(*fieldId, values);
    const std::unique_ptr<TEKXML> request =
        MakeActionRequest(FForm.Address(), kSortActionId, values);
    // The answer's post-actions are not carried out, so a list that cannot
    // be read does not matter either.
    std::unique_ptr<TEKPostActionList> ignored;
    // Post-actions that cannot be read fail the request as a failed call
    // does: nothing is reloaded.
    if (CallFormAction(*request, ignored) != ekacrOK) {
        // The rows shown stay as they are; the user sees no sorting happen.
        WriteLog(8, "TEKCForm.GridTitleClick",
                 "sorting by field " + std::to_string(*fieldId) +
                     " failed: " + LastCallErrorText());
        return;
    }
    // The server sorts by the column from now on, also when the reload fails.
    if (TEKCDBGrid *grid = FForm.Grid)
        grid->ShowSortField(fieldName);
    ReloadRows("error loading sorted data");
}

void TEKCSortFilter::SelectQuickFilterColumns()
{
    if (!FForm.CanStartCall() || !FForm.ColumnChoiceRef || !FForm.ChooseQuickFilterColumns)
        return;
    if (!FForm.QuickFilterColumns)
        FForm.QuickFilterColumns = std::make_unique<TEKIntCollection>();
    // The dialog moves ids in the collection it is given, also when the user
    // cancels: a cancelled choice must not reach the panel later.
    TEKIntCollection chosen;
    FForm.QuickFilterColumns->CopyToList(chosen);
    if (!FForm.ChooseQuickFilterColumns("Select columns", chosen, FForm.ColumnChoiceRef) ||
        !FForm.QuickFilterPanel)
        return;
    chosen.CopyToList(*FForm.QuickFilterColumns);
    const QObjectList children = FForm.QuickFilterPanel->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *widget = qobject_cast<QWidget *>(*it);
        if (!widget)
            continue;
        if (qobject_cast<QAbstractButton *>(widget) &&
            widget->property(kColumnChoiceProperty).toBool())
            continue;
        delete widget;
    }
    if (FForm.RebuildQuickFilterPanel)
        FForm.RebuildQuickFilterPanel(FForm, *FForm.QuickFilterPanel);
    // The server still filters as before: the new panel says so.
    ShowActiveFilter(*FForm.QuickFilterPanel);
    // The user chose the columns to filter by: the first condition's editor
    // takes the focus, ready for typing.
    if (QWidget *first = TEKCForm::FirstTabStop(*FForm.QuickFilterPanel, true))
        first->setFocus(Qt::OtherFocusReason);
    if (TEKBProfileManager *store = FormProfileStore(); store && FForm.FormDesc)
        store->SetValue(ekpiQuickFilter,
                        QuickFilterProfileName(FForm.FormDesc->FormId, FForm.FormDesc->EntityId),
                        FormatQuickFilterColumns(*FForm.QuickFilterColumns));
}

void TEKCSortFilter::ApplyQuickFilter(QObject *sender)
{
    if (!FForm.CanStartCall() || !FForm.FormDesc || !sender)
        return;
    const TEKFormDataGroup *group = FForm.FormDesc->DataGroup();
    QObject *panel = sender->parent();
    if (!group || !panel)
        return;
    std::vector<TEKQuickFilterReading> readings;
    std::vector<QWidget *> controls;
    for (QObject *child : panel->children()) {
        bool tagged = false;
        const int tag = child->property(kFilterFieldIdProperty).toInt(&tagged);
        if (!tagged)
            continue;
        TEKQuickFilterReading reading;
        reading.FieldId = tag;
        if (const auto *edit = qobject_cast<const QLineEdit *>(child)) {
            reading.Text = edit->text().toStdString();
        } else if (TEKCFieldControls::IsCodeListCombo(child)) {
            reading.IsCode = true;
            reading.Code = child->property("SelectedCode").toInt();
            reading.Text = qobject_cast<const QComboBox *>(child)->currentText().toStdString();
        } else {
            continue;
        }
        readings.push_back(std::move(reading));
        controls.push_back(qobject_cast<QWidget *>(child));
    }
    // A value the filter cannot read stops it: it names the value and
    // marks its edit instead of filtering by the rest.
    const std::vector<TEKFieldFault> faults = QuickFilterFaults(*group, readings);
    std::vector<QWidget *> faulty;
    for (const TEKFieldFault &fault : faults)
        for (std::size_t i = 0; i < readings.size(); ++i)
            if (readings[i].FieldId == fault.FieldId) {
                faulty.push_back(controls[i]);
                break;
            }
    ShowFaultsOn(faulty, controls, faults, "filtering data");
    if (!faults.empty())
        return;
    TEKFormData values;
    MakeFilterValues(*group, readings, values);
    // What the user typed must reach the server as typed.
    TEKFormValueFault fault;
    if (!values.CheckValues(fault)) {
        ShowUserError("filtering data",
                      FieldValueMessage(FilterFaultCaption(values, *group, fault), fault.Reason));
        return;
    }
    const std::unique_ptr<TEKXML> request =
        MakeActionRequest(FForm.Address(), kFilterActionId, values);
    std::unique_ptr<TEKPostActionList> ignored;
    if (CallFormAction(*request, ignored) != ekacrOK) {
        ReportCallError("Calling form action");
        return;
    }
    FActiveFilterText = DescribeQuickFilter(*group, readings);
    ShowActiveFilter(*panel);
    ReloadRows("filtering data");
}

void TEKCSortFilter::ShowActiveFilter(QObject &panel) const
{
    for (QObject *child : panel.children()) {
        auto *label = qobject_cast<QLabel *>(child);
        if (!label || !label->property(kFilterStateProperty).toBool())
            continue;
        const QString text = QString::fromStdString(FActiveFilterText);
        label->setText(text.isEmpty() ? QString() : "Filter active: " + text);
        // The whole text, also where the panel is too narrow for it.
        label->setToolTip(PlainToolTip(label->text()));
        label->adjustSize();
        label->setVisible(!text.isEmpty());
    }
}

void TEKCSortFilter::ClearQuickFilter(QObject *sender)
{
    if (!FForm.CanStartCall() || !sender || !sender->parent())
        return;
    for (QObject *child : sender->parent()->children()) {
        if (auto *edit = qobject_cast<QLineEdit *>(child))
            edit->clear();
        else if (TEKCFieldControls::IsCodeListCombo(child))
            qobject_cast<QComboBox *>(child)->setCurrentIndex(-1);
    }
    ApplyQuickFilter(sender);
}
